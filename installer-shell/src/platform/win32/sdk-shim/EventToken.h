// WebView2.h includes "EventToken.h"; mingw-w64 names the header in lower case.
#include <eventtoken.h>
