"""`korvane db` run as a user runs it: on files built by a script, read back by Python's json."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

KORVANE = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def db(*args, ok=(0,)):
    r = subprocess.run([KORVANE, "db", *args], capture_output=True)
    if r.returncode not in ok:
        failures.append(f"korvane db {' '.join(args)}: status {r.returncode}\n{r.stderr.decode()}")
    return r


def expect(cond, what):
    if not cond:
        failures.append(what)


def dump_json(path):
    r = db("dump", "--json", "--can-each", path)
    return [json.loads(line) for line in r.stdout.decode().splitlines()]


def sizes(path):
    return sum(os.path.getsize(path + s) for s in ("", ".map", ".gc"))


tmp = tempfile.mkdtemp()
try:
    path = os.path.join(tmp, "app.db")
    subprocess.run([KORVANE, "run", os.path.join(HERE, "make_db.lua"), path], check=True)

    # dump --json: one object per member, in insertion order, sub-databases nested
    members = dump_json(path)
    by_key = {json.dumps(m["key"]): m["value"] for m in members}
    expect(by_key['"name"'] == "Orvex 名字", "utf-8 text")
    expect(by_key['"bytes"'] == "\x00\x01\xfftail", "bytes that are not UTF-8 as \\u00XX")
    expect(by_key["5"] == 42 and by_key['"5"'] == "the text five", "integer and text key 5 apart")
    expect(by_key['"pi"'] == 3.25 and by_key['"yes"'] is True, "float and boolean")
    expect(by_key['"list"'] == [1, 2, {"deep": "x"}], "table as array")
    expect(by_key['"sub"'] == {"a": 1, "inner": {"z": 2.5}, "b": "two"}, f"sub-database {by_key.get(chr(34)+'sub'+chr(34))}")
    expect([m["key"] for m in members][-8:] == ["name", "bytes", 5, "5", "pi", "yes", "list", "sub"],
           "insertion order")
    lua_text = db("dump", "--can-each", path).stdout.decode()
    expect('["sub"] = TYPE_DB{' in lua_text and "[5] = 42" in lua_text, "Lua text dump")

    # check and info on a sound file
    r = db("check", "--can-each", path)
    expect(r.stdout.decode().startswith("ok: "), "check of a sound file")
    info = db("info", "--can-each", path).stdout.decode()
    expect("sub-databases 2" in info and "free bytes:" in info, info)

    # get, set, del
    expect(db("get", "--lua", path, "5", "--can-each").stdout == b"42\n", "get integer key")
    expect(db("get", path, "5", "--can-each").stdout == b'"the text five"\n', "get text key")
    db("set", "--can-each", "--lua", path, '"new"', "{x = 1.5}")
    expect(db("get", "--json", "--can-each", path, "new").stdout == b'{"x":1.5}\n', "set with --lua")
    db("del", "--can-each", path, "new")
    r = db("get", "--can-each", path, "new", ok=(1,))
    expect(b"no member new" in r.stderr, r.stderr)
    db("del", "--can-each", path, "new", ok=(1,))

    # export / import round trip (the archive is applied as a table: compare as sets)
    archive = os.path.join(tmp, "app.pack")
    db("export", "--can-each", path, archive)
    copy = os.path.join(tmp, "copy.db")
    db("import", "--can-each", archive, copy)
    as_dict = lambda ms: {json.dumps(m["key"]): m["value"] for m in ms}
    expect(as_dict(dump_json(copy)) == as_dict(members),
           "import of the export holds the same members")

    # compact: smaller files, the same members in the same order, a sound result
    before = sizes(path)
    r = db("compact", "--can-each", path)
    expect(sizes(path) < before * 0.7, f"compact shrinks {before} -> {sizes(path)}")
    expect(os.path.getsize(path + ".gc") == 0, "no free space left")
    expect(dump_json(path) == members, "same members, same order after compact")
    expect(db("check", "--can-each", path).returncode == 0, "compacted file passes check")
    expect(not os.path.exists(path + ".compact"), "no temporary left")

    # damage: check lists the fault and fails; compact refuses and changes nothing
    with open(path, "r+b") as f:
        f.seek(5)
        f.write(b"\x1f")
    r = db("check", "--can-each", path, ok=(1,))
    expect(b"main @0x5: version 31" in r.stdout, r.stdout)
    saved = open(path, "rb").read()
    r = db("compact", "--can-each", path, ok=(1,))
    expect(b"unchanged" in r.stderr and open(path, "rb").read() == saved, r.stderr)

    # without iteration: dump walks the map; integer keys told by their place
    plain = os.path.join(tmp, "plain.db")
    subprocess.run([KORVANE, "run", os.path.join(HERE, "make_plain_db.lua"), plain], check=True)
    got = {json.dumps(m["key"]): m["value"]
           for m in map(json.loads, db("dump", "--json", plain).stdout.decode().splitlines())}
    expect(got == {'"a"': 1, "5": "int five", '"5"': "text five", '"sub"': {"x": 1, "7": "seven"}},
           f"dump without iteration: {got}")

    # usage errors
    for args in (["nosuch"], ["check"], ["check", "--addr-size", "9", path], ["get", path]):
        db(*args, ok=(2,))
    r = db("info", os.path.join(tmp, "absent.db"), ok=(1,))
    expect(b"no database" in r.stderr, r.stderr)
    expect(not os.path.exists(os.path.join(tmp, "absent.db")), "info creates nothing")
    expect(db("compact", "--help").stdout.startswith(b"usage: korvane db compact"), "help")
finally:
    shutil.rmtree(tmp)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
