#include "server/console/Html.h"

#include "server/core/TimeText.h"

namespace kelvra::server::console {

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Number(int64_t value, bool withSign) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  if (value < 0) return "-" + out;
  return (withSign && value > 0 ? "+" : "") + out;
}

// Negative times give the dash as well, so FormatTimeText is called only with values above zero.
std::string When(int64_t unixSec) { return unixSec > 0 ? FormatTimeText(unixSec) : "—"; }

// Adjacent literals are joined with nothing between them, so the space that ends the first piece
// is what separates rx from fill. The extern declaration in Html.h gives this constant external
// linkage; a const pointer would otherwise be local to this file.
const char* const kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" rx="7" )"
    R"(fill="#2f4bc4"/><circle cx="11" cy="11" r="4" fill="#fff"/><circle cx="21" cy="16" r="4" fill="#ffd34d"/>)"
    R"(<circle cx="11" cy="22" r="4" fill="#fff"/></svg>)";

const char* const kStyleSheet = R"css(
:root {
  --bg: #f4f5f8; --card: #fff; --line: #e1e4ea; --text: #1d2230; --muted: #667085;
  --accent: #2f4bc4; --accent-dark: #233a9e; --bar: #1c2340; --ok: #157f3b; --ok-bg: #e5f5eb;
  --bad: #b42318; --bad-bg: #fdecea; --warn-bg: #fff6db;
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0; background: var(--bg); color: var(--text);
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
a { color: var(--accent); text-decoration: none; }
a:hover { text-decoration: underline; }
header.bar { background: var(--bar); color: #fff; display: flex; flex-wrap: wrap; align-items: center;
  gap: 8px 24px; padding: 10px 24px; }
.brand { font-weight: 700; letter-spacing: .2px; display: flex; align-items: center; gap: 10px; }
.brand img { width: 26px; height: 26px; }
.brand small { font-weight: 400; color: #aab3d6; }
nav { display: flex; flex-wrap: wrap; gap: 4px; flex: 1; }
nav a { color: #d5dbf5; padding: 6px 12px; border-radius: 6px; }
nav a:hover { background: #2b3560; text-decoration: none; }
nav a.on { background: #35418a; color: #fff; }
.who { display: flex; align-items: center; gap: 10px; color: #aab3d6; margin: 0; }
.who button { background: transparent; color: #fff; border: 1px solid #4a5590; padding: 5px 12px; }
.who button:hover { background: #2b3560; }
main { max-width: 1120px; margin: 0 auto; padding: 24px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 0 0 12px; }
.sub { color: var(--muted); margin: 0 0 20px; }
.card { background: var(--card); border: 1px solid var(--line); border-radius: 10px; padding: 18px 20px;
  margin-bottom: 20px; }
.grid { display: grid; gap: 20px; grid-template-columns: repeat(auto-fit, minmax(300px, 1fr)); }
.grid > .card { margin-bottom: 0; }
.spaced, form.row.spaced { margin-bottom: 18px; }
.facts { display: grid; grid-template-columns: repeat(auto-fit, minmax(140px, 1fr)); gap: 14px; margin: 0; }
.facts div { background: var(--bg); border-radius: 8px; padding: 10px 12px; }
.facts dt { color: var(--muted); font-size: 12px; text-transform: uppercase; letter-spacing: .4px; }
.facts dd { margin: 2px 0 0; font-size: 20px; font-weight: 600; overflow-wrap: anywhere; }
.facts dd.small { font-size: 15px; font-weight: 500; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(250px, 1fr)); gap: 14px; }
.chart { margin: 0; }
.chart svg { display: block; width: 100%; max-width: 320px; height: auto; border-radius: 6px; }
.curve { margin: 0 0 14px; }
.curve svg { display: block; width: 100%; height: auto; border-radius: 6px; }
.curve figcaption { color: var(--muted); font-size: 12px; margin-top: 4px; }
.chart figcaption { color: var(--muted); font-size: 12px; margin-top: 4px; }
form.row { display: flex; flex-wrap: wrap; gap: 10px; align-items: flex-end; margin: 0; }
label { display: flex; flex-direction: column; gap: 4px; font-size: 13px; color: var(--muted); }
label.check { flex-direction: row; align-items: center; gap: 8px; color: var(--text); font-size: 14px; }
input[type=text], input[type=password], input[type=number], input[type=search] {
  font: inherit; padding: 8px 10px; border: 1px solid #c9ced8; border-radius: 7px; background: #fff;
  color: var(--text); min-width: 0; }
input:focus { outline: 2px solid #9fb0f0; border-color: var(--accent); }
.grow { flex: 1 1 220px; }
.actions { display: flex; flex-wrap: wrap; gap: 12px 16px; align-items: center; }
.fields { display: grid; gap: 12px; grid-template-columns: repeat(auto-fit, minmax(170px, 1fr)); margin-bottom: 14px; }
.hint { color: var(--muted); font-size: 12px; }
button { font: inherit; font-weight: 600; cursor: pointer; border-radius: 7px; border: 1px solid transparent;
  padding: 8px 16px; background: var(--accent); color: #fff; }
button:hover { background: var(--accent-dark); }
button.plain { background: #fff; color: var(--text); border-color: #c9ced8; }
button.plain:hover { background: var(--bg); }
button.danger { background: var(--bad); }
button.danger:hover { background: #8f1c13; }
.note { padding: 10px 14px; border-radius: 8px; margin: 0 0 18px; border: 1px solid; }
.note.ok { background: var(--ok-bg); border-color: #b5e0c3; color: var(--ok); }
.note.bad { background: var(--bad-bg); border-color: #f4c0ba; color: var(--bad); }
.note.warn { background: var(--warn-bg); border-color: #f0dc9a; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 9px 10px; border-bottom: 1px solid var(--line); vertical-align: top; }
th { font-size: 12px; text-transform: uppercase; letter-spacing: .4px; color: var(--muted); font-weight: 600; }
tbody tr:hover { background: #f8f9fc; }
td.when { white-space: nowrap; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
.plus { color: var(--ok); font-weight: 600; }
.minus { color: var(--bad); font-weight: 600; }
.badge { display: inline-block; font-size: 12px; font-weight: 600; padding: 1px 8px; border-radius: 999px;
  background: #eef0f5; color: var(--muted); }
.badge.bad { background: var(--bad-bg); color: var(--bad); }
.badge.ok { background: var(--ok-bg); color: var(--ok); }
.badge.info { background: #e8edff; color: var(--accent); }
.empty { color: var(--muted); text-align: center; padding: 24px; }
.pager { display: flex; justify-content: space-between; align-items: center; gap: 12px; margin-top: 14px;
  color: var(--muted); font-size: 14px; }
.pager a, .pager span.off { padding: 6px 12px; border: 1px solid var(--line); border-radius: 7px; background: #fff; }
.pager span.off { color: #b5bac5; }
.crumbs { font-size: 14px; margin-bottom: 8px; }
.signin { max-width: 380px; margin: 10vh auto 0; }
.signin .brand { color: var(--text); font-size: 19px; margin-bottom: 6px; flex-wrap: wrap; row-gap: 0; }
.signin .brand small { flex-basis: 100%; padding-left: 36px; font-size: 14px; color: var(--muted); }
.signin .sub { margin: 10px 0 16px; }
.signin form { display: flex; flex-direction: column; gap: 14px; margin-top: 18px; }
.signin input { width: 100%; }
@media (max-width: 680px) {
  header.bar { padding: 10px 14px; }
  main { padding: 16px 12px; }
  table.cards thead { display: none; }
  table.cards tr { display: grid; grid-template-columns: 1fr 1fr; gap: 2px 16px; border: 1px solid var(--line);
    border-radius: 8px; margin-bottom: 10px; padding: 8px 12px; background: #fff; }
  table.cards td { display: flex; justify-content: space-between; align-items: baseline; gap: 8px; border: 0;
    padding: 2px 0; text-align: right; min-width: 0; overflow-wrap: anywhere; }
  table.cards td::before { content: attr(data-label); color: var(--muted); font-size: 13px; text-align: left;
    font-weight: 400; flex-shrink: 0; }
  table.cards td.when { white-space: normal; }
  table.cards td:first-child { grid-column: 1 / -1; font-size: 16px; font-weight: 600; }
  table.cards td:first-child::before, table.cards td.full::before { display: none; }
  table.cards td.full { grid-column: 1 / -1; justify-content: flex-start; text-align: left; color: var(--muted); }
  .card { padding: 14px; }
}
)css";

}  // namespace kelvra::server::console
