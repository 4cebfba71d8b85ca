// The terminal operator draws the plug-in's look-up dialogs so that a person can answer them:
// controls inside their frame indented, the lists with their selection, the disabled boxes,
// the hidden id left out, and where Enter, Escape and the focus are.
#include <gtest/gtest.h>

#include <sstream>

#include "dialogs/choose_from_list_form.h"
#include "dialogs/select_location_form.h"
#include "reference/operator/terminal_operator.h"

namespace plexudo::testing {
namespace {

using reference::TerminalOperator;

TEST(TerminalDrawingTest, TheSelectLocationDialogReadsAsItIsLaidOut) {
  SelectLocation_Form form;
  Control& libraries = form.control(L"ProfileType_ComboBox");
  libraries.entries = {L"ARCHIVE", L"MAIN"};
  libraries.selected_index = 1;
  libraries.text = L"MAIN";
  form.control(L"Location_Textbox").text = L"Invoices";
  form.control(L"Location_Textbox").enabled = false;
  form.control(L"LocationID_Textbox").text = L"42";

  const std::string drawn = TerminalOperator::Render(form);

  for (const char* line : {"+-- Corvane - Select Location  [SelectLocation_Form]\n",
                           "|  1 frame Frame1: \n",
                           "|  3     box Location_Textbox (disabled): [Invoices]\n",
                           "|  6     drop-down ProfileType_ComboBox (no typing) (focus)   (Choose the library)\n",
                           "|            0. ARCHIVE\n",
                           "|          > 1. MAIN\n",
                           "|          (no entries)\n",
                           "|  9 button OK_Button: OK   (Okay to use these settings)\n",
                           "| 10 button Cancel_Button (Enter) (Escape): Cancel   (Cancel and close this form)\n"})
    EXPECT_NE(drawn.find(line), std::string::npos) << line << "\nin\n" << drawn;
  // A drop-down list shows its entries and the one selected, no text box to type into.
  EXPECT_EQ(drawn.find("text: ["), std::string::npos) << drawn;
  // The id box is never visible, the picture box only holds the others.
  EXPECT_EQ(drawn.find("LocationID_Textbox"), std::string::npos);
  EXPECT_EQ(drawn.find("XP_StyleFix_PictureBox"), std::string::npos);
}

TEST(TerminalDrawingTest, AFocusCommandMovesTheFocusSoEnterClicksThatButton) {
  ChooseFromList_Form form;
  form.AddItem(L"DEF_PROF");
  form.BeginModal();
  std::istringstream in("select 3 0\nenter\nfocus CancelButton\nenter\n");
  std::ostringstream out;
  TerminalOperator person(in, out);

  person.Drive(form);

  // The list took the focus, so Enter did nothing; on CancelButton it cancels.
  EXPECT_EQ(form.DialogResult, 0);
  EXPECT_FALSE(form.visible());
  EXPECT_NE(out.str().find("|  3   list List1 (focus)\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Enter does nothing"), std::string::npos) << out.str();
}

TEST(TerminalDrawingTest, TypingIntoADropDownListIsRefusedAndOnlyAChoiceOfAnEntryIsTaken) {
  SelectLocation_Form form;
  Control& forms = form.control(L"Form_ComboBox");
  forms.entries = {L"DEF_PROF", L"LETTER_PROF"};
  forms.selected_index = 0;
  forms.text = L"DEF_PROF";
  form.BeginModal();
  std::istringstream in("type Form_ComboBox NO_SUCH_PROF\nselect Form_ComboBox 1\n");
  std::ostringstream out;
  TerminalOperator person(in, out);

  person.Drive(form);

  EXPECT_NE(out.str().find("Form_ComboBox is a drop-down list (no typing): select one of its entries"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(forms.text, L"LETTER_PROF");
  EXPECT_EQ(forms.selected_index, 1);
}

}  // namespace
}  // namespace plexudo::testing
