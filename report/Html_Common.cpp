// What both pages share (see Html_Common.h).
#include "Html_Common.h"

#include "Wording.h"

namespace report {

const char* const kPage_Style =
    "body{font-family:system-ui,sans-serif;margin:2em auto;padding:0 1.5em;max-width:1000px;color:#222;background:#fff}"
    "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ddd}"
    ".figures{display:flex;flex-wrap:wrap;gap:12px}"
    ".figure{border:1px solid #ddd;border-radius:6px;padding:8px 14px;min-width:120px}"
    ".figure b{display:block;font-size:1.5em}.figure span{color:#666;font-size:.85em}"
    ".bus{fill:#2f6fb5;background:#2f6fb5}.metro{fill:#3a9a5b;background:#3a9a5b}";

std::string html_Escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (byte < 0x20 || byte >= 0x7F)
      escaped += "&#" + number(byte) + ";";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace report
