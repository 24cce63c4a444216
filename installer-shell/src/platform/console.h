// Where a run that only prints (the package check) writes its report. The
// Windows program is a window program: started from cmd or PowerShell it
// has no standard streams, so it joins the console of the program that
// started it. Elsewhere the standard streams already lead there.
#pragma once

#include <memory>
#include <string_view>

namespace installer::platform {

// The report's two streams for as long as it lives. A stream that leads to
// a file or a pipe gets the text's UTF-8 bytes unchanged; one that leads to
// a Windows console gets it as UTF-16, whatever the console's code page.
class ReportStreams {
 public:
  ReportStreams();
  ~ReportStreams();
  ReportStreams(const ReportStreams&) = delete;
  ReportStreams& operator=(const ReportStreams&) = delete;

  void output(std::string_view utf8);
  void error(std::string_view utf8);

 private:
  struct State;  // each backend's own
  std::unique_ptr<State> state_;
};

}  // namespace installer::platform
