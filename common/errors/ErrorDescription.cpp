/*
 * Rethrows a captured exception so that ordinary catch clauses can sort it into a class name and a
 * message.
 */
#include "ErrorDescription.h"

#include <new>

#include "Errors.h"
#include "Utf8.h"

namespace tressik {

TErrorDescription DescribeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message()};
  } catch (const std::bad_alloc&) {
    return {u"EOutOfMemory", std::u16string(kOutOfMemoryText)};
  } catch (const std::exception& e) {
    // The types caught above derive from std::exception, so this handler must follow theirs.
    return {u"Exception", DecodeUtf8Lenient(e.what())};
  } catch (...) {
    return {u"Exception", u"Unknown error"};
  }
}

}  // namespace tressik
