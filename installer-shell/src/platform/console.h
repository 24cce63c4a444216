// The console a report is written to. The Windows program is a window
// program: started from cmd or PowerShell it has no console of its own, so
// a run that only prints (the package check) joins the console of the
// program that started it. Elsewhere the standard streams already lead
// there.
#pragma once

namespace installer::platform {

// While it lives, standard output and standard error reach the console of
// the parent process when they lead nowhere else, with UTF-8 output; on
// going, the console's code page is put back. Does nothing where the
// standard streams are already set (Linux; Windows with redirected streams).
class ParentConsole {
 public:
  ParentConsole();
  ~ParentConsole();
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

 private:
  unsigned previous_code_page_ = 0;  // 0: nothing to put back
};

}  // namespace installer::platform
