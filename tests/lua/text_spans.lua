-- Text with spans: UTF-16 offsets, getSpans' edge rule, span flags across edits of an
-- EditText's Editable, and TextWatchers told once per change.
require "import"
import "android.text.*"
import "android.text.style.*"
import "android.widget.*"
import "android.graphics.Typeface"
local t = require "support.check"

local RED = 0xffff0000 - (1 << 32)

t.case("spannable strings count UTF-16 units", function()
  local s = SpannableString("a\u{e9}\u{1F600}b")
  t.eq(s.toString(), "a\u{e9}\u{1F600}b")
  t.eq(s.length(), 5, "the emoji is a surrogate pair")
  local fg = ForegroundColorSpan(RED)
  t.eq(fg.getForegroundColor(), RED)
  s.setSpan(fg, 2, 4, Spanned.SPAN_EXCLUSIVE_EXCLUSIVE)
  t.eq(s.getSpanStart(fg), 2)
  t.eq(s.getSpanEnd(fg), 4)
  t.eq(s.getSpanFlags(fg), 33)
  local bold = StyleSpan(Typeface.BOLD)
  s.setSpan(bold, 0, 1, Spanned.SPAN_INCLUSIVE_INCLUSIVE)
  -- getSpans: spans touching the range; a span only meeting a non-empty query at an edge does not count.
  local cases = {
    { 0, 5, nil, 2 }, { 0, 5, ForegroundColorSpan, 1 }, { 1, 2, nil, 0 }, { 1, 1, nil, 1 },
    { 4, 4, nil, 1 }, { 3, 3, StyleSpan, 0 }, { 0, 1, CharacterStyle, 1 },
  }
  for i, k in ipairs(cases) do
    t.eq(#s.getSpans(k[1], k[2], k[3]), k[4], "case " .. i)
  end
  t.eq(s.getSpans(0, 5, ForegroundColorSpan)[0], fg)
  t.eq(s.getSpanStart(UnderlineSpan()), -1, "a span never set")
  t.raises("setSpan (2 ... 6) ends beyond length 5", s.setSpan, bold, 2, 6, 33)
  t.raises("setSpan (3 ... 2) has end before start", s.setSpan, bold, 3, 2, 33)
  s.removeSpan(fg)
  t.eq(s.getSpanStart(fg), -1)
end)

t.case("spans across edits of an EditText", function()
  local et = EditText(activity)
  et.setText("hello world")
  local e = et.getText()
  t.eq(e.length(), 11)
  local ee, ii, ei, gone = ForegroundColorSpan(RED), UnderlineSpan(), StyleSpan(1), BackgroundColorSpan(0)
  e.setSpan(ee, 0, 5, Spanned.SPAN_EXCLUSIVE_EXCLUSIVE)
  e.setSpan(ii, 6, 11, Spanned.SPAN_INCLUSIVE_INCLUSIVE)
  e.setSpan(ei, 6, 11, Spanned.SPAN_EXCLUSIVE_INCLUSIVE)
  e.setSpan(gone, 2, 4, Spanned.SPAN_EXCLUSIVE_EXCLUSIVE)
  e.append("!")
  t.eq(tostring(e), "hello world!")
  t.eq(et.getText().toString(), "hello world!", "the view shows the edit")
  t.same({ e.getSpanStart(ii), e.getSpanEnd(ii) }, { 6, 12 }, "an inclusive end takes text appended at it")
  t.same({ e.getSpanStart(ei), e.getSpanEnd(ei) }, { 6, 12 })
  e.insert(0, ">>")
  t.same({ e.getSpanStart(ee), e.getSpanEnd(ee) }, { 2, 7 }, "exclusive start: text inserted at it stays out")
  e.insert(7, "!")
  t.same({ e.getSpanStart(ee), e.getSpanEnd(ee) }, { 2, 7 }, "exclusive end: stays out")
  t.same({ e.getSpanStart(ii), e.getSpanEnd(ii) }, { 9, 15 }, "text before a span moves it")
  e.insert(9, "_")
  t.same({ e.getSpanStart(ii), e.getSpanEnd(ii) }, { 9, 16 }, "inclusive start: takes text inserted at it")
  t.same({ e.getSpanStart(ei), e.getSpanEnd(ei) }, { 10, 16 }, "exclusive start: moves past it")
  e.delete(4, 6)
  t.eq(e.getSpanStart(gone), -1, "an exclusive span emptied by a deletion is detached")
  t.eq(e.getSpanEnd(gone), -1)
  t.eq(e.toString(), ">>heo! _world!")
  t.same({ e.getSpanStart(ee), e.getSpanEnd(ee) }, { 2, 5 })
  e.replace(0, 2, "\u{1F600}")
  t.same({ e.getSpanStart(ee), e.getSpanEnd(ee), e.length() }, { 2, 5, 14 }, "a pair for a pair")
  t.raises("replace (0 ... 20) ends beyond length 14", e.replace, 0, 20, "x")
  t.eq(e.toString(), "\u{1F600}heo! _world!", "a failed edit changes nothing")
  et.setText("new")
  t.eq(et.getText().getSpanStart(ee), -1, "setText gives a fresh Editable")
  t.eq("text: " .. et.getText() .. 1, "text: new1", "an Editable concatenates as its text")
  t.raises("attempt to concatenate a table value", function() return et.getText() .. {} end)
end)

t.case("TextWatchers hear each change once", function()
  local et = EditText(activity)
  et.setText("ab")
  local heard = {}
  local watcher = TextWatcher {
    beforeTextChanged = function(s, start, count, after)
      heard[#heard + 1] = string.format("before %s %d %d %d", tostring(s), start, count, after)
    end,
    onTextChanged = function(s, start, before, count)
      heard[#heard + 1] = string.format("on %s %d %d %d", tostring(s), start, before, count)
    end,
    afterTextChanged = function(e) heard[#heard + 1] = "after " .. e.toString() end,
  }
  et.addTextChangedListener(watcher)
  et.setText("xyz")
  et.getText().append("\u{e9}")
  et.append("!")
  t.same(heard, {
    "before ab 0 2 3", "on xyz 0 2 3", "after xyz",
    "before xyz 3 0 1", "on xyz\u{e9} 3 0 1", "after xyz\u{e9}",
    "before xyz\u{e9} 4 0 1", "on xyz\u{e9}! 4 0 1", "after xyz\u{e9}!",
  })
  et.removeTextChangedListener(watcher)
  et.setText("quiet")
  t.eq(#heard, 9, "removed watchers hear nothing")
  local tv = TextView(activity)
  local n = 0
  tv.addTextChangedListener({ onTextChanged = function() n = n + 1 end })
  tv.setText("x")
  t.eq(n, 1, "a plain TextView tells its watchers too; missing methods do nothing")
end)

t.case("Typeface.createFromFile", function()
  local dir = t.tmpdir("text_spans")
  t.write_file(dir .. "/font.ttf", "\0\1\0\0rest of a font")
  t.write_file(dir .. "/notes.txt", "not a font")
  local tf = Typeface.createFromFile(dir .. "/font.ttf")
  t.ok(tf ~= Typeface.DEFAULT, "a font file gives its own typeface")
  t.eq(Typeface.createFromFile(dir .. "/notes.txt"), Typeface.DEFAULT, "not a font: the default")
  local cwd = io.popen("pwd"):read("l")
  t.raises("Font asset not found " .. cwd .. "/missing.ttf", Typeface.createFromFile, "missing.ttf")
end)

t.done()
