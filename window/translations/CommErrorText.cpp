// The serial component's texts, written out again for the translation tools.
#include "window/translations/CommErrorText.h"

#include "window/translations/Translation.h"

namespace {
// The component's texts (varnello/serial/CommX.h, comm_errors), written out again so that the
// translation tools find them; a test checks that each of the component's texts is here.
const char* const kTexts[] = {
    TR_NOOP("ECommError", "ポートは、すでにオープンされています"),
    TR_NOOP("ECommError", "ポートをオープンできませんでした"),
    TR_NOOP("ECommError", "送信用スレッドを生成できませんでした"),
    TR_NOOP("ECommError", "受信用スレッドを生成できませんでした"),
    TR_NOOP("ECommError", "通信速度の設定でエラーが発生しました"),
    TR_NOOP("ECommError", "通信ビット数の設定でエラーが発生しました"),
    TR_NOOP("ECommError", "通信パリティチェックの設定でエラーが発生しました"),
    TR_NOOP("ECommError", "通信ストップビット数の設定でエラーが発生しました"),
    TR_NOOP("ECommError", "通信フロー制御の設定で失敗しました"),
    TR_NOOP("ECommError", "通信タイムアウト時間の設定で失敗しました"),
    TR_NOOP("ECommError", "Ｘｏｎ文字の設定でエラーが発生しました"),
    TR_NOOP("ECommError", "Ｘｏｆｆ文字の設定でエラーが発生しました"),
    TR_NOOP("ECommError", "通信用ポートのバッファを準備できませんでした"),
};
} // namespace

std::string CommErrorText(const std::string& message) {
    for (const char* text : kTexts)
        if (message == text)
            return Tr("ECommError", text);
    return message;
}
