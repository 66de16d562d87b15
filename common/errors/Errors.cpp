/*
 * Fills the exception base's three texts and builds the messages for files that cannot be opened,
 * created or read, all on one sentence pattern.
 */
#include "Errors.h"

#include "Utf8.h"

namespace tressik {

Exception::Exception(std::u16string_view className, std::u16string message)
    : FClassName(className), FMessage(std::move(message)) {
  // If encoding or joining throws, FWhat stays empty, while both UTF-16 texts are already set.
  try {
    FWhat = EncodeUtf8(FClassName) + ": " + EncodeUtf8(FMessage);
  } catch (...) {
    // what() is only a diagnostic; the report line uses ClassName and Message.
  }
}

namespace {
// The verb open, path /a/b and text Denied give: Cannot open file "/a/b". Denied
std::u16string FileMessage(std::u16string_view verb, std::u16string_view fullPath,
                           std::u16string_view osText) {
  std::u16string text = u"Cannot ";
  text += verb;
  text += u" file \"";
  text += fullPath;
  text += u"\". ";
  text += osText;
  return text;
}
}  // namespace

std::u16string CannotOpenMessage(std::u16string_view fullPath, std::u16string_view osText) {
  return FileMessage(u"open", fullPath, osText);
}

std::u16string CannotCreateMessage(std::u16string_view fullPath, std::u16string_view osText) {
  return FileMessage(u"create", fullPath, osText);
}

std::u16string CannotReadMessage(std::u16string_view fullPath, std::u16string_view problem) {
  return FileMessage(u"read", fullPath, problem);
}

}  // namespace tressik
