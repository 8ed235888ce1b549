// The window's language: Japanese, the window's own, unless English is chosen with "--lang en"
// or VARNELLO_LANG=en. The English texts come from a translation compiled into the program.
#pragma once

#include <QString>
#include <QStringList>

enum class UiLanguage { Japanese, English };

struct LanguageChoice {
    UiLanguage language = UiLanguage::Japanese;
    QStringList arguments; // the command line without "--lang <code>", so "-V" stays first
    QString error;         // a bad "--lang": the program says so and does not start
    QString warning;       // a bad VARNELLO_LANG: said once, and the window stays Japanese
};

// "--lang <code>" or "--lang=<code>" anywhere on the command line wins over the environment's
// value; the codes are "ja" and "en", in either case.
LanguageChoice ChooseLanguage(const QStringList& arguments, const QString& environment);

// Puts the English texts in place for every window made after it; Japanese needs nothing. False
// when the translation could not be loaded.
bool InstallLanguage(UiLanguage language);
UiLanguage CurrentLanguage();

// The caption row of ShowMessageBox for the current language: 0 Japanese, 1 English.
int MessageBoxLanguageRow();
