#pragma once
// Every failure is an exception with the class name the reports print and a UTF-16 message.
// The class names are part of the output: the checker's report line is ClassName + ": " +
// Message, so a derived class always passes its own name up.

#include <exception>
#include <string>
#include <string_view>

namespace tressik {

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message) : Exception(u"Exception", std::move(message)) {}
  const std::u16string& ClassName() const noexcept { return FClassName; }
  const std::u16string& Message() const noexcept { return FMessage; }
  // UTF-8 form of "ClassName: Message", for diagnostics outside the report line.
  const char* what() const noexcept override { return FWhat.c_str(); }

 protected:
  Exception(std::u16string_view className, std::u16string message);

 private:
  std::u16string FClassName;
  std::u16string FMessage;
  std::string FWhat;
};

#define TRESSIK_ERROR_CLASS(Name, Base)                                            \
  class Name : public Base {                                                       \
   public:                                                                         \
    explicit Name(std::u16string message) : Base(u## #Name, std::move(message)) {} \
                                                                                   \
   protected:                                                                      \
    Name(std::u16string_view className, std::u16string message)                    \
        : Base(className, std::move(message)) {}                                   \
  }

TRESSIK_ERROR_CLASS(EStreamError, Exception);
TRESSIK_ERROR_CLASS(EFileStreamError, EStreamError);
TRESSIK_ERROR_CLASS(EFOpenError, EFileStreamError);
TRESSIK_ERROR_CLASS(EFCreateError, EFileStreamError);
TRESSIK_ERROR_CLASS(EReadError, EStreamError);
TRESSIK_ERROR_CLASS(EWriteError, EStreamError);
TRESSIK_ERROR_CLASS(EInOutError, Exception);
TRESSIK_ERROR_CLASS(EOutOfMemory, Exception);
TRESSIK_ERROR_CLASS(EOutOfResources, Exception);
TRESSIK_ERROR_CLASS(EStringListError, Exception);
TRESSIK_ERROR_CLASS(EEncodingError, Exception);
TRESSIK_ERROR_CLASS(EOSError, Exception);
TRESSIK_ERROR_CLASS(EArgumentException, Exception);
TRESSIK_ERROR_CLASS(ENotSupportedException, Exception);
TRESSIK_ERROR_CLASS(EPathTooLongException, Exception);
TRESSIK_ERROR_CLASS(EDirectoryNotFoundException, Exception);
TRESSIK_ERROR_CLASS(EFileNotFoundException, Exception);

#undef TRESSIK_ERROR_CLASS

// "Cannot open file "%s". %s" and "Cannot create file "%s". %s": the full path, then the
// operating system's text for the error.
std::u16string CannotOpenMessage(std::u16string_view fullPath, std::u16string_view osText);
std::u16string CannotCreateMessage(std::u16string_view fullPath, std::u16string_view osText);
// "Cannot read file "%s". %s": the full path, then what is wrong with the content.
std::u16string CannotReadMessage(std::u16string_view fullPath, std::u16string_view problem);

inline constexpr std::u16string_view kReadErrorText = u"Stream read error";
inline constexpr std::u16string_view kWriteErrorText = u"Stream write error";
inline constexpr std::u16string_view kOutOfMemoryText = u"Out of memory";

}  // namespace tressik
