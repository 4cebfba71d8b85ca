#pragma once
// The host's parameter helper on Windows: the shared record maker. The records are described by
// the type library, and the shell converts them to and from SAFEARRAYs at every call.
#include "host/record_parameter_helper.h"

namespace plexudo::windows {

class RecordHelper final : public RecordParameterHelper {};

}  // namespace plexudo::windows
