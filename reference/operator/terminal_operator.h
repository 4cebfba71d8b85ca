#pragma once
// The terminal operator: a person answers each modal form, the plug-in's and the DM's, at the
// terminal. The form is drawn as text (caption, controls in order, list entries with the
// selection), and the person types commands: type into a box, select an entry, click a button,
// Enter, Escape or the close box, typed with line editing and history at a terminal. A password
// box (password_char set) never echoes: its text is read at a prompt with echo switched off,
// and drawn as the box's character. An OK that leaves the form open is drawn with what the form
// still lacks.
#include <istream>
#include <ostream>
#include <string>

#include "reference/operator/operator.h"

namespace plexudo::reference {

class TerminalOperator : public Operator {
 public:
  TerminalOperator(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  void Drive(FormModel& form) override;

  // The form as drawn for the person (also used by the transcript), with `note` ("| ..."
  // lines) at its foot: why an OK was refused.
  static std::string Render(const FormModel& form, const std::string& note = "");

 private:
  // One command; false when the input has ended.
  bool Command(FormModel& form);
  std::string ReadHidden(const std::string& prompt);
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace plexudo::reference
