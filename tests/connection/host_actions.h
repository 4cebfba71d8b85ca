#pragma once
// The host at work while one of the plug-in's forms is up: a modal form pumps the host's
// messages, so the host may release its objects or install another platform meanwhile. The
// host's action runs when the named form comes up; then the scripted operator answers the form.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "reference/operator/scripted_operator.h"

namespace plexudo::testing {

class HostActingOperator : public reference::Operator {
 public:
  explicit HostActingOperator(std::shared_ptr<reference::ScriptedOperator> answers) : answers_(std::move(answers)) {}

  // Runs `action` once, when a form of this name next comes up.
  void WhenShown(std::wstring form_name, std::function<void()> action) {
    form_name_ = std::move(form_name);
    action_ = std::move(action);
  }

  void Drive(FormModel& form) override {
    if (action_ && form.form_name() == form_name_) {
      const std::function<void()> action = std::move(action_);
      action_ = nullptr;
      action();
    }
    answers_->Drive(form);
  }

 private:
  std::shared_ptr<reference::ScriptedOperator> answers_;
  std::wstring form_name_;
  std::function<void()> action_;
};

}  // namespace plexudo::testing
