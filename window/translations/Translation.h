// The window's texts in its language, for every widget set. Japanese is the source language: the
// texts in the code are Japanese, and English comes from the translation compiled at build time.
// Texts are UTF-8.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

enum class UiLanguage { Japanese, English };

// The language of every text asked for after it; Japanese until set.
void SetLanguage(UiLanguage language);
UiLanguage CurrentLanguage();

// The caption row of ShowMessageBox for the current language: 0 Japanese, 1 English.
int MessageBoxLanguageRow();

// `source` in Japanese; in English its translation in `context` (the class that shows it), or
// `source` itself when the translation has none.
std::string Tr(const char* context, const char* source);

// `pattern` with each "%1".."%9" replaced by args[0].. in one pass, so a "%2" that an argument
// brings in stays as it is. A placeholder without its argument stays too.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// Marks a text of a static table for the translation tools (lupdate reads it as
// QT_TRANSLATE_NOOP); the table's user translates it later with Tr(context, text).
#define TR_NOOP(context, text) text
