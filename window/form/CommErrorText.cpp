#include "window/form/CommErrorText.h"

#include <QCoreApplication>

namespace {
// The component's texts (varnello/serial/CommX.h, comm_errors), written out again so that the
// translation tools find them; a test checks that each of the component's texts is here.
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("ECommError", "ポートは、すでにオープンされています"),
    QT_TRANSLATE_NOOP("ECommError", "ポートをオープンできませんでした"),
    QT_TRANSLATE_NOOP("ECommError", "送信用スレッドを生成できませんでした"),
    QT_TRANSLATE_NOOP("ECommError", "受信用スレッドを生成できませんでした"),
    QT_TRANSLATE_NOOP("ECommError", "通信速度の設定でエラーが発生しました"),
    QT_TRANSLATE_NOOP("ECommError", "通信ビット数の設定でエラーが発生しました"),
    QT_TRANSLATE_NOOP("ECommError", "通信パリティチェックの設定でエラーが発生しました"),
    QT_TRANSLATE_NOOP("ECommError", "通信ストップビット数の設定でエラーが発生しました"),
    QT_TRANSLATE_NOOP("ECommError", "通信フロー制御の設定で失敗しました"),
    QT_TRANSLATE_NOOP("ECommError", "通信タイムアウト時間の設定で失敗しました"),
    QT_TRANSLATE_NOOP("ECommError", "Ｘｏｎ文字の設定でエラーが発生しました"),
    QT_TRANSLATE_NOOP("ECommError", "Ｘｏｆｆ文字の設定でエラーが発生しました"),
    QT_TRANSLATE_NOOP("ECommError", "通信用ポートのバッファを準備できませんでした"),
};
} // namespace

QString CommErrorText(const std::string& message) {
    for (const char* text : kTexts)
        if (message == text)
            return QCoreApplication::translate("ECommError", text);
    return QString::fromStdString(message);
}
