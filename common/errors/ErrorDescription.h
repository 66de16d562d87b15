#pragma once
// What both programs show for an error that reaches the place where they catch: the
// error's class name and its message. The checker prints them as one report line, the
// administration window in its error box.

#include <exception>
#include <string>

namespace tressik {

struct TErrorDescription {
  std::u16string kind;
  std::u16string message;
};

// Class name and message of any caught error. Running out of memory is EOutOfMemory
// "Out of memory"; an error from outside the system's own classes is reported under the
// root class name "Exception". Pass std::current_exception() inside a catch.
TErrorDescription DescribeError(std::exception_ptr error);

}  // namespace tressik
