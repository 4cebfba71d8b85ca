// The test program's start: a single-threaded apartment, as the host's thread is, and
// Plexudo.dll loaded and registered in the prefix for the whole run.
#include <gtest/gtest.h>

#include "com_client.h"
#include "exiting_host.h"
#include "show_form.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--show-form") {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string name = argv[2];
    return plexudo::windows::test::ShowForm(std::wstring(name.begin(), name.end()),
                                            static_cast<unsigned>(std::stoul(argv[3])));
  }
  if (argc == 3 && std::string(argv[1]) == "--exit-holding") return plexudo::windows::test::ExitHolding(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  using plexudo::windows::test::DllFunction;
  using plexudo::windows::test::Export;
  if (!plexudo::windows::test::PlexudoLibrary()) {
    fprintf(stderr, "Plexudo.dll does not load\n");
    return 2;
  }
  if (FAILED(Export<DllFunction>("DllRegisterServer")())) {
    fprintf(stderr, "Plexudo.dll does not register\n");
    return 2;
  }
  // The test program's own copy of the shell reads the type library from the DLL's file.
  plexudo::windows::g_module = plexudo::windows::test::PlexudoLibrary();
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
