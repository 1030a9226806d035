-- A Neovim session with `korvane lsp` as the language server of a small project: outline,
-- completion, the "add import" code action applied to the buffer, and diagnostics. Run by
-- run.sh in headless Neovim; exits non-zero on the first failed check.
local bin, work = os.getenv("KORVANE_BIN"), os.getenv("LSP_WORK")
local checks = 0

local function finish(code, msg)
  io.stderr:write(msg .. "\n")
  vim.cmd(code == 0 and "qa!" or "cq!")
end

local function check(cond, label)
  checks = checks + 1
  if not cond then
    finish(1, "FAILED: " .. label .. "\n" .. debug.traceback())
    error("stop", 0)
  end
end

local function write(path, text)
  local f = assert(io.open(path, "w"))
  f:write(text)
  f:close()
end

write(work .. "/helper.lua", "function share()\n  return Intent() -- a Toast in a comment\nend\n")
write(work .. "/main.lua", table.concat({
  'require "import"',
  'import "android.widget.*"',
  'import "helper"',
  "",
  "local function make(a,",
  "                    b)",
  "  return Button(activity)",
  "end",
  "",
  "function onCreate()",
  "  local v = View(activity)",
  "  Snack",
  "end",
}, "\n") .. "\n")

local ok, err = pcall(function()
  local initialized = false
  local client_id = vim.lsp.start_client({
    name = "korvane",
    cmd = {bin, "lsp"},
    root_dir = work,
    on_init = function() initialized = true end,
  })
  check(client_id ~= nil, "the server starts")
  vim.cmd("edit " .. work .. "/main.lua")
  local buf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buf, client_id)
  check(vim.wait(10000, function() return initialized end, 20), "initialize answered")
  local client = vim.lsp.get_client_by_id(client_id)
  local doc = {uri = vim.uri_from_bufnr(buf)}

  -- outline
  local res = client.request_sync("textDocument/documentSymbol", {textDocument = doc}, 5000, buf)
  check(res and not res.err, "documentSymbol answered")
  local names = {}
  for _, s in ipairs(res.result) do names[#names + 1] = s.name .. "@" .. s.range.start.line .. "-" .. s.range["end"].line end
  check(table.concat(names, "|") == "local function make(a, b)@4-5|function onCreate()@9-9",
        "symbols: " .. table.concat(names, "|"))

  -- completion at "Snack|"
  res = client.request_sync("textDocument/completion",
                            {textDocument = doc, position = {line = 11, character = 7}}, 5000, buf)
  check(res and not res.err, "completion answered")
  local labels = {}
  for _, item in ipairs(res.result.items) do labels[item.label .. " " .. item.detail] = true end
  check(labels["Snackbar com.google.android.material.snackbar.Snackbar"], "class short names: " .. vim.inspect(labels))
  res = client.request_sync("textDocument/completion",
                            {textDocument = doc, position = {line = 9, character = 11}}, 5000, buf)
  local got = {}
  for _, item in ipairs(res.result.items) do got[item.label] = item.sortText end
  check(got.onCreate and got.onClick and got.onItemLongClick, "callback names after 'on'")
  check(got.onCreate < "1", "callbacks sort first")

  -- code actions: the classes used without an import (android.widget.* is imported), the
  -- helper module's Intent first
  res = client.request_sync("textDocument/codeAction", {textDocument = doc,
    range = {start = {line = 0, character = 0}, ["end"] = {line = 0, character = 0}},
    context = {diagnostics = {}}}, 5000, buf)
  check(res and not res.err, "codeAction answered")
  local titles = {}
  for _, a in ipairs(res.result) do titles[#titles + 1] = a.title end
  check(table.concat(titles, "|") == 'add import "android.content.Intent"|add import "android.view.View"',
        "actions: " .. table.concat(titles, "|"))
  vim.lsp.util.apply_workspace_edit(res.result[2].edit, client.offset_encoding or "utf-16")
  local lines = vim.api.nvim_buf_get_lines(buf, 0, 4, false)
  check(lines[4] == 'import "android.view.View"', "the import lands after the imports: " .. vim.inspect(lines))

  -- diagnostics follow the buffer: "Snack" alone does not compile
  local function diagnostics()
    local out = {}
    for _, d in ipairs(vim.diagnostic.get(buf)) do out[#out + 1] = d.lnum .. ":" .. d.message end
    return table.concat(out, "|")
  end
  check(vim.wait(5000, function() return diagnostics() == "13:syntax error near 'end'" end, 20),
        "the compiler's message at its line: " .. diagnostics())
  vim.api.nvim_buf_set_lines(buf, 12, 13, false, {"  local s = Snack"})
  check(vim.wait(5000, function() return diagnostics() == "" end, 20), "cleared once it compiles: " .. diagnostics())
  vim.api.nvim_buf_set_lines(buf, 7, 8, false, {"  return Button(activity"})
  check(vim.wait(5000, function() return diagnostics() == "8:')' expected (to close '(' at line 8) near 'end'" end, 20),
        "a new error: " .. diagnostics())

  client.stop()
end)
if ok then finish(0, "ok: " .. checks .. " checks") elseif err ~= "stop" then finish(1, "FAILED: " .. tostring(err)) end
