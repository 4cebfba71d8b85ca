#pragma once
// The host's log and settings objects as the core sees them. Each is an automation object of the
// host, called by member name through IDispatch; where the object does not name its members
// through GetIDsOfNames (script objects under some engines answer E_NOTIMPL there), through
// IDispatchEx. An error the object raises reaches the core as a HandledError with the number and
// description of its exception information.
#include "win32.h"
#include <oaidl.h>
#include <dispex.h>

#include <map>
#include <memory>
#include <string>

#include "com/com_support.h"
#include "host/host_contract.h"

namespace plexudo::windows {

class DispatchCaller {
 public:
  // Holds a reference of its own to the object.
  explicit DispatchCaller(IDispatch* object) : object_(ComPtr<IDispatch>::Copy(object)) {}
  // Calls the named method with the arguments (in their order) and answers its result.
  // Raises HandledError when the object fails.
  Variant Call(const wchar_t* name, VARIANT* arguments, UINT count, WORD flags = DISPATCH_METHOD);
  IDispatch* object() const { return object_.get(); }

 private:
  struct Member {
    DISPID id = DISPID_UNKNOWN;
    bool extended = false;  // reached through IDispatchEx
  };
  Member Find(const wchar_t* name);

  ComPtr<IDispatch> object_;
  ComPtr<IDispatchEx> object_ex_;
  std::map<std::wstring, Member> members_;
};

// Raises the HandledError of a failed call: the exception information when the HRESULT says
// there is one (its wCode, else its scode; the HRESULT itself when both are empty), else the
// HRESULT.
[[noreturn]] void RaiseDispatchFailure(HRESULT hr, EXCEPINFO& exception);

// The system's text for an HRESULT, without the line end; "Automation error" when it has none.
std::wstring SystemText(HRESULT hr);

std::shared_ptr<PluginLog> MakeHostLog(IDispatch* object);
std::shared_ptr<SystemSettings> MakeHostSettings(IDispatch* object);

// The host's upload status object, held for the call and never used.
class HostUploadStatus : public UploadStatus {
 public:
  explicit HostUploadStatus(IDispatch* object) : object_(ComPtr<IDispatch>::Copy(object)) {}

 private:
  ComPtr<IDispatch> object_;
};

}  // namespace plexudo::windows
