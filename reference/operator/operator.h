#pragma once
// An operator answers every modal form, the plug-in's and the DM's, by events on its model.
#include "platform/form_model.h"

namespace plexudo::reference {

class Operator {
 public:
  virtual ~Operator() = default;
  // Drives the form shown modally until it is hidden or unloaded.
  virtual void Drive(FormModel& form) = 0;
};

}  // namespace plexudo::reference
