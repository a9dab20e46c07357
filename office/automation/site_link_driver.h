// CYardcastDriver: a small automation client of the site data link service, a separate program
// that serves its running object on the session bus under the well-known name
// "KDRXYardcast.Application", with the transport of our own server (README.md): a class factory
// on the object path made from the name ("/KDRXYardcast/Application") and Dispatch.Invoke.
//
//   CYardcastDriver link;
//   if (link.Connect()) link.InvokeMethod2(u"text");   // the object is released with `link`
//
// Every call answers 0 when no object is attached. Calls are synchronous.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct _GDBusConnection;
struct _GVariant;

namespace office::automation {

inline constexpr const char* kSiteLinkBusName = "KDRXYardcast.Application";

class CYardcastDriver {
 public:
  explicit CYardcastDriver(std::string busName = kSiteLinkBusName);
  // Releases an attached object.
  virtual ~CYardcastDriver();
  CYardcastDriver(const CYardcastDriver&) = delete;
  CYardcastDriver& operator=(const CYardcastDriver&) = delete;

  // Attaches to the service's running object: false (and nothing attached) when the service does
  // not run or gives no object.
  bool Connect();
  // Detaches the object without releasing it and answers its path ("" when none was attached):
  // the caller holds it from then on.
  std::string Disconnect();
  bool IsAttached() const { return !path_.empty(); }

  // Dispatch identifiers 1, 2 and 3 as methods: 1 with the integer, 2 with the text (UTF-16, as
  // every string of the transport), 3 with the integer 0. Each answers the method's 16-bit result,
  // or 0 when nothing is attached or the call failed (LastError then says why).
  std::int16_t InvokeMethod1(std::int32_t value);
  std::int16_t InvokeMethod2(std::u16string_view text);
  std::int16_t InvokeMethod3();
  const std::string& LastError() const { return error_; }

 private:
  std::int16_t Invoke(int id, _GVariant* argument);
  std::string FactoryPath() const;
  void Release();

  std::string busName_;
  _GDBusConnection* connection_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace office::automation
