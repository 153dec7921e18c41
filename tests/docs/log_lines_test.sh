#!/bin/sh
# The catalogue of log lines in docs/log-lines.md against the code: every
# line documented there is one the library can write, and every line the
# library can write is documented there, at its priority.
#
# The code's lines are the format strings of its log calls. A few lines are
# composed of pieces made elsewhere (the reason of a refused signature, the
# reason of a refused policy line or key file); the table below says which
# placeholder of which line each kind of piece fills, and the pieces are
# read from the code as well. printf conversions and the documented
# <placeholders> both stand for any text.
#   log_lines_test.sh SRC_DIR LOG_LINES_MD
set -eu
src=$1
doc=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/log-lines-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Where a piece goes: the file and kind of the line (or piece) that holds a
# placeholder, its pattern, which placeholder, and the file and kind of the
# pieces that fill it. Fillers come before the lines they fill.
cat >"$work/composed" <<'EOF'
signature_check.cc	named	; signature by key @ @	2	signature_check.cc	Failure
policy.cc	why	policy file @ line @: @	3	policy.cc	setting
signature_check.cc	refuse	@	1	policy.cc	why
signature_check.cc	refuse	signature by key @ in @ @	3	signature_check.cc	Failure
signature_check.cc	refuse	signature file @: signatures by @ distinct trusted @ verify, @ required@	5	signature_check.cc	named
signature_check.cc	E	authenticity check: @.	1	signature_check.cc	refuse
trusted_keys.cc	E	authenticity check: key file @ @, skipped.	2	key_files.cc	why
config_set.cc	E	@	1	config_set.cc	refuse_argument
EOF

# Each file's strings by what they are: lines of log_error (E),
# log_warning (W) and log_debug (D), and of the failures that carry their
# line (failure(...) and file_failure(...) formats, E; one of "%s" carries
# a line or piece made elsewhere), and pieces: refuse(...) and
# refuse_argument(...) formats, values assigned to *why or named, given to
# key_failure(...) or policy_failure(...) or setting_failure(...), literals
# returned, Failure{...} texts.
# Comments and preprocessor lines are dropped; a string literal, adjacent
# ones joined, stands as a marked number, so that no character inside it
# is taken for code.
find "$src" -name '*.cc' -o -name '*.h' | sort | while read -r file; do
  awk -v base="$(basename "$file")" '
    /^[ \t]*#/ { next }
    { text = text $0 "\n" }
    function conversions(s) {
      gsub(/%%/, "\003", s)
      gsub(/%[-+ #0]*[0-9*]*(\.[0-9*]+)?(hh|h|ll|l|z|j|t|L)?[diouxXscp]/, "@", s)
      gsub(/\003/, "%", s)
      return s
    }
    # The value of one operand: its first literal, or any text.
    function operand(s,    m) {
      if (match(s, /\001[0-9]+\002/)) return lit[substr(s, RSTART + 1, RLENGTH - 2) + 0]
      return "@"
    }
    # The values of an expression: the branches of a ?: or the whole, each
    # the operands of its + joined.
    function values(expr, kind,    q, rest, n, alts, i, parts, k, j, v, a) {
      q = index(expr, "?")
      if (q) {
        rest = substr(expr, q + 1)
        gsub(/::/, "\004", rest)
        n = split(rest, alts, ":")
      } else {
        n = 1; alts[1] = expr
      }
      for (i = 1; i <= n; i++) {
        a = alts[i]
        gsub(/\004/, "::", a)
        if (a !~ /\001/) {
          if (q && a ~ /^[ \t\n]*std::string\(\)[ \t\n]*$/) print base "\t" kind "\t"
          else if (q) print base "\t" kind "\t@"
          continue
        }
        k = split(a, parts, "+")
        v = ""
        for (j = 1; j <= k; j++) v = v operand(parts[j])
        print base "\t" kind "\t" conversions(v)
      }
    }
    function statement(s,    m, kind, at) {
      if (match(s, /log_(error|debug|warning)\([ \t\n]*/)) {
        kind = toupper(substr(s, RSTART + 4, 1))
        at = substr(s, RSTART + RLENGTH)
        if (at ~ /^const char/) return  # its declaration
        if (at !~ /^\001/) { gsub(/[ \t\n]+/, " ", s); print base "\tunreadable\t" s; return }
        print base "\t" kind "\t" conversions(operand(at))
        return
      }
      if (match(s, /(key|policy)_failure\(/)) { values(substr(s, RSTART + RLENGTH), "why"); return }
      if (match(s, /setting_failure\(/)) { values(substr(s, RSTART + RLENGTH), "setting"); return }
      if (match(s, /(^|[^_A-Za-z0-9])(file_)?failure\(/)) {
        at = substr(s, RSTART + RLENGTH)
        # A reason first, then the format; not another function that
        # starts with a literal.
        if (at ~ /\001/ && at !~ /^\001/ && operand(at) != "%s") {
          print base "\tE\t" conversions(operand(at))
        }
        return
      }
      if (match(s, /refuse_argument\(/)) {
        at = substr(s, RSTART + RLENGTH)
        if (at ~ /\001/) print base "\trefuse_argument\t" conversions(operand(at))
        return
      }
      if (match(s, /(^|[^_A-Za-z0-9])refuse\(/)) {
        at = substr(s, RSTART + RLENGTH)
        if (at ~ /\001/) print base "\trefuse\t" conversions(operand(at))
        return
      }
      if (match(s, /Failure\{/)) {
        print base "\tFailure\t" conversions(operand(substr(s, RSTART + RLENGTH)))
        return
      }
      if (match(s, /\*why = /)) { values(substr(s, RSTART + RLENGTH), "why"); return }
      if (match(s, /[ \t\n]named =/)) { values(substr(s, RSTART + RLENGTH), "named"); return }
      if (match(s, /(^|[^_A-Za-z0-9])return[ \t\n]+\001/)) {
        values(substr(s, RSTART + RLENGTH - 1), "return")
      }
    }
    END {
      n = length(text); s = ""; i = 1; count = 0; joining = 0
      while (i <= n) {
        c = substr(text, i, 1)
        if (c == "/" && substr(text, i + 1, 1) == "/") {
          while (i <= n && substr(text, i, 1) != "\n") i++
          continue
        }
        if (c == "/" && substr(text, i + 1, 1) == "*") {
          i += 2
          while (i <= n && substr(text, i, 2) != "*/") i++
          i += 2
          continue
        }
        if (c == "\047") {  # a character literal
          i++
          while (i <= n && substr(text, i, 1) != "\047") i += substr(text, i, 1) == "\\" ? 2 : 1
          i++
          s = s "\005"
          joining = 0
          continue
        }
        if (c == "\"") {
          value = ""
          i++
          while (i <= n && (d = substr(text, i, 1)) != "\"") {
            if (d == "\\") { d = substr(text, i + 1, 1); i++; if (d == "n") d = "\n"; else if (d == "t") d = "\t" }
            value = value d
            i++
          }
          i++
          if (joining) lit[count] = lit[count] value
          else { lit[++count] = value; s = s "\001" count "\002" }
          joining = 1
          continue
        }
        if (c != " " && c != "\t" && c != "\n") joining = 0
        if (c == ";" || c == "{" || c == "}") {
          if (c == "{" && s ~ /Failure$/) { s = s c; i++; continue }
          statement(s); s = ""; i++
          continue
        }
        s = s c
        i++
      }
      statement(s)
    }' "$file"
done >"$work/strings"

if grep -q "	unreadable	" "$work/strings"; then
  echo "log calls whose format is not a string literal (the catalogue cannot follow them):" >&2
  grep "	unreadable	" "$work/strings" >&2
  exit 1
fi

# Fills the composed placeholders, then compares the code's lines with the
# documented ones: rows "| E | `line` | ... |" of the catalogue.
awk -F '\t' -v doc="$doc" '
  FILENAME ~ /composed$/ { nrules++; rf[nrules] = $1; rk[nrules] = $2; rp[nrules] = $3
                           rslot[nrules] = $4; ff[nrules] = $5; fk[nrules] = $6; next }
  { key = $1 "\t" $2; pool[key, ++size[key]] = $3 }
  # pattern with its slot-th @ replaced by filler
  function fill(pattern, slot, filler,    out, k, at) {
    out = ""
    for (k = 1; k < slot; k++) {
      at = index(pattern, "@")
      out = out substr(pattern, 1, at)
      pattern = substr(pattern, at + 1)
    }
    at = index(pattern, "@")
    return out substr(pattern, 1, at - 1) filler substr(pattern, at + 1)
  }
  # Whether text, placeholders taken as text, is one that pattern makes,
  # each @ of pattern standing for any text.
  function makes(pattern, text,    pieces, n, k, at, last) {
    n = split(pattern, pieces, "@")
    if (n == 1) return pattern == text
    if (substr(text, 1, length(pieces[1])) != pieces[1]) return 0
    at = length(pieces[1]) + 1
    for (k = 2; k < n; k++) {
      if (pieces[k] == "") continue
      hit = index(substr(text, at), pieces[k])
      if (!hit) return 0
      at += hit - 1 + length(pieces[k])
    }
    last = pieces[n]
    return length(text) - length(last) + 1 >= at && substr(text, length(text) - length(last) + 1) == last
  }
  END {
    failed = 0
    for (r = 1; r <= nrules; r++) {
      key = rf[r] "\t" rk[r]; from = ff[r] "\t" fk[r]; found = 0
      for (i = 1; i <= size[key]; i++) {
        if (pool[key, i] != rp[r] || done[key, i]) continue
        found = 1; done[key, i] = 1
        if (!size[from]) { print "no pieces " fk[r] " in " ff[r] " for: " rp[r]; failed = 1 }
        for (j = 1; j <= size[from]; j++) {
          if (!done[from, j]) pool[key, ++size[key]] = fill(rp[r], rslot[r], pool[from, j])
        }
      }
      if (!found) { print "composed line not in " rf[r] " any more: " rp[r]; failed = 1 }
    }
    for (key in size) {
      split(key, parts, "\t")
      if (parts[2] != "E" && parts[2] != "D" && parts[2] != "W") continue
      for (i = 1; i <= size[key]; i++) {
        if (done[key, i]) continue
        line = parts[2] " " pool[key, i]
        if (!(line in code)) { code[line] = 1; where[line] = parts[1] }
      }
    }
    while ((getline row < doc) > 0) {
      if (row !~ /^\| [EDW] \| `/) continue
      text = substr(row, 8)
      text = substr(text, 1, index(text, "` |") - 1)
      gsub(/<[^>]*>/, "@", text)
      documented[substr(row, 3, 1) " " text] = 1
      ndoc++
    }
    for (d in documented) {
      writable = 0
      for (c in code) if (makes(c, d)) { writable = 1; break }
      if (!writable) { print "documented, but no code writes it: " d; failed = 1 }
    }
    for (c in code) {
      told = 0
      for (d in documented) if (makes(c, d)) { told = 1; break }
      if (!told) { print "written by " where[c] ", not documented: " c; failed = 1 }
    }
    if (failed) exit 1
    n = 0; for (c in code) n++
    print n " lines in the code, " ndoc " documented rows: each side covers the other"
  }' "$work/composed" "$work/strings"
