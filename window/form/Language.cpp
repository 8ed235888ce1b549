/*
 * Settles the user-interface language from the command line and the environment, then installs the
 * matching translation. ChooseLanguage only decides and reports; InstallLanguage acts on a
 * language and records it in gLanguage, which CurrentLanguage and MessageBoxLanguageRow read. The
 * recorded value is the language in effect, so after a failed load it is Japanese whatever was
 * asked for.
 */
#include "window/form/Language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>
#include <optional>

namespace {
UiLanguage gLanguage = UiLanguage::Japanese;

// Spaces around the code are ignored, so " EN " gives English. An empty or other code gives no
// value, and the caller makes that an error or a warning.
std::optional<UiLanguage> LanguageOf(const QString& code) {
    const QString lower = code.trimmed().toLower();
    if (lower == QLatin1String("ja"))
        return UiLanguage::Japanese;
    if (lower == QLatin1String("en"))
        return UiLanguage::English;
    return std::nullopt;
}

QString Unknown(const QString& where, const QString& code) {
    return QStringLiteral("varnello: unknown language \"%1\" in %2 (use ja or en)")
        .arg(code, where);
}
} // namespace

LanguageChoice ChooseLanguage(const QStringList& arguments, const QString& environment) {
    LanguageChoice choice;
    // Optional, so that "--lang=", an empty code and thus an error, differs from no option at all,
    // which lets the environment count.
    std::optional<QString> typed;
    const QString option = QStringLiteral("--lang");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i > 0 && argument == option) {
            if (i + 1 >= arguments.size()) {
                choice.error = QStringLiteral("varnello: --lang needs a language (ja or en)");
                return choice;
            }
            // The next argument is the code whatever it looks like: "--lang -V" reports "-V" as
            // unknown. The last of several options wins.
            typed = arguments[++i];
        } else if (i > 0 && argument.startsWith(option + QLatin1Char('='))) {
            typed = argument.mid(option.size() + 1);
        } else {
            choice.arguments << argument;
        }
    }
    if (typed) {
        if (const auto language = LanguageOf(*typed))
            choice.language = *language;
        else
            choice.error = Unknown(QStringLiteral("--lang"), *typed);
    } else if (!environment.isEmpty()) {
        if (const auto language = LanguageOf(environment))
            choice.language = *language;
        else
            choice.warning = Unknown(QStringLiteral("VARNELLO_LANG"), environment) +
                             QStringLiteral("; the window stays Japanese");
    }
    return choice;
}

bool InstallLanguage(UiLanguage language) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Set before the load, so that a failure below leaves Japanese recorded, with the earlier
    // translator already gone.
    gLanguage = UiLanguage::Japanese;
    if (language == UiLanguage::Japanese)
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/varnello_en.qm")))
        return false;
    // From here the static pointer owns the translator, until the next call removes and deletes
    // it.
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    gLanguage = language;
    return true;
}

UiLanguage CurrentLanguage() {
    return gLanguage;
}

int MessageBoxLanguageRow() {
    return gLanguage == UiLanguage::English ? 1 : 0;
}
