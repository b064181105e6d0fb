#!/usr/bin/env python3
"""Read the small IDL subset our interfaces are written in.

The subset is what component/IZolvaneTools.idl needs, and nothing more:

    // and /* */ comments
    #include "file.idl"
    [scriptable, uuid(xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)]
    interface Name : nsISupports
    {
      string   name(in ACString a, in string b);   // results: string, ACString, boolean, void
      boolean  other();                              // parameters: in string|ACString|boolean
    };

Everything else -- attributes, constants, out/inout parameters, other types, method
annotations, forward declarations, raw C++ blocks, other preprocessor lines, another
parent than nsISupports -- stops the reader with an IdlError naming the file, the line
and the construct, so a generator never silently drops part of an interface.

The methods of an interface are kept in declaration order, which is the vtable order:
methods[i] lives in slot 3 + i, after nsISupports' QueryInterface, AddRef and Release.

API (shared by the generators in this folder; change it only by adding to it):

    parse_file(path) -> IdlFile
    parse_text(text, path="<idl>") -> IdlFile
    IdlError, Param, Method, Interface, IdlFile

Run as a program it prints what it read, one line per method, or the error (status 1):

    python3 tools/idl_reader.py component/IZolvaneTools.idl
"""

from __future__ import annotations

import re
import sys
from dataclasses import dataclass, field
from typing import List, Optional

# The kinds a parameter or a result may have. "void" is allowed as a result only.
PARAM_TYPES = ("ACString", "string", "boolean")
RESULT_TYPES = PARAM_TYPES + ("void",)

# The only parent the subset knows: its three methods occupy slots 0 to 2.
ROOT_INTERFACE = "nsISupports"
FIRST_METHOD_SLOT = 3

_UUID_RE = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")
_IDENT_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")

# Words of the full language that the subset refuses, with the construct named in the
# error. They are checked where a type, a method or a top-level declaration may start.
_REFUSED_WORDS = {
    "attribute": "attribute",
    "readonly": "attribute",
    "const": "constant",
    "typedef": "typedef",
    "native": "native type",
    "enum": "enum",
    "struct": "struct",
    "union": "union",
    "module": "module",
    "cenum": "enum",
    "webidl": "webidl declaration",
}


class IdlError(Exception):
    """Anything outside the subset, or text that is not IDL at all.

    str(e) == "<file>:<line>: unsupported <construct>: <detail>"
    """

    def __init__(self, path: str, line: int, construct: str, detail: str):
        self.path = path
        self.line = line
        self.construct = construct
        self.detail = detail
        super().__init__(f"{path}:{line}: unsupported {construct}: {detail}")


@dataclass
class Param:
    name: str
    direction: str  # always "in" in the subset
    type: str  # "ACString" | "string" | "boolean", as written
    line: int


@dataclass
class Method:
    name: str  # as in the IDL, e.g. "fingerprint"
    params: List[Param]
    result: Optional[str]  # the declared result type; None for void
    line: int


@dataclass
class Interface:
    name: str
    parent: str
    iid: str  # lowercase, without braces
    scriptable: bool
    methods: List[Method]  # declaration order == vtable order (slot 3 + index)
    line: int


@dataclass
class IdlFile:
    path: str
    includes: List[str] = field(default_factory=list)
    interfaces: List[Interface] = field(default_factory=list)


@dataclass
class _Token:
    kind: str  # "ident", "punct" (one character), "include", "raw" (inside uuid(...)), "eof"
    text: str
    line: int


class _Lexer:
    def __init__(self, text: str, path: str):
        self.text = text
        self.path = path
        self.pos = 0
        self.line = 1
        self.tokens: List[_Token] = []

    def fail(self, construct: str, detail: str, line: Optional[int] = None):
        raise IdlError(self.path, self.line if line is None else line, construct, detail)

    def _advance(self, n: int):
        self.line += self.text.count("\n", self.pos, self.pos + n)
        self.pos += n

    def run(self) -> List[_Token]:
        text = self.text
        at_line_start = True
        while self.pos < len(text):
            c = text[self.pos]
            if c == "\n":
                self._advance(1)
                at_line_start = True
                continue
            if c in " \t\r\f\v":
                self._advance(1)
                continue
            if text.startswith("//", self.pos):
                end = text.find("\n", self.pos)
                self._advance((len(text) if end < 0 else end) - self.pos)
                continue
            if text.startswith("/*", self.pos):
                end = text.find("*/", self.pos + 2)
                if end < 0:
                    self.fail("comment", "unterminated /* comment")
                self._advance(end + 2 - self.pos)
                continue
            if c == "#":
                if not at_line_start:
                    self.fail("syntax", "'#' inside a line")
                self._directive()
                continue
            if text.startswith("%{", self.pos):
                self.fail("raw code block", text[self.pos:self.pos + 8].split("\n")[0])
            at_line_start = False
            m = _IDENT_RE.match(text, self.pos)
            if m:
                self.tokens.append(_Token("ident", m.group(0), self.line))
                self._advance(len(m.group(0)))
                if m.group(0) == "uuid":
                    self._uuid_body()
                continue
            # Anything else is one character of punctuation; the parser decides whether
            # it belongs, so a refused construct is named before a character inside it.
            self.tokens.append(_Token("punct", c, self.line))
            self._advance(1)
        self.tokens.append(_Token("eof", "end of file", self.line))
        return self.tokens

    def _directive(self):
        end = self.text.find("\n", self.pos)
        end = len(self.text) if end < 0 else end
        directive = self.text[self.pos:end].strip()
        m = re.fullmatch(r'#\s*include\s+"([^"\n]+)"', directive)
        if not m:
            self.fail("preprocessor directive", directive)
        self.tokens.append(_Token("include", m.group(1), self.line))
        self._advance(end - self.pos)

    def _uuid_body(self):
        # The IID's text is not made of tokens (it starts with digits and holds dashes),
        # so the part between the parentheses is taken as it is.
        m = re.compile(r"\s*\(([^)]*)\)").match(self.text, self.pos)
        if not m:
            self.fail("uuid", "expected uuid(xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)")
        line = self.line
        self._advance(len(m.group(0)))
        self.tokens.append(_Token("raw", m.group(1).strip(), line))


class _Parser:
    def __init__(self, tokens: List[_Token], path: str):
        self.tokens = tokens
        self.path = path
        self.i = 0

    def peek(self, offset: int = 0) -> _Token:
        return self.tokens[min(self.i + offset, len(self.tokens) - 1)]

    def take(self) -> _Token:
        tok = self.peek()
        self.i += 1
        return tok

    def fail(self, construct: str, detail: str, tok: Optional[_Token] = None):
        tok = tok or self.peek()
        raise IdlError(self.path, tok.line, construct, detail)

    def expect(self, text: str, what: str) -> _Token:
        tok = self.peek()
        if tok.text != text or tok.kind not in ("punct", "ident"):
            self.fail("syntax", f"expected '{text}' {what}, found '{tok.text}'")
        return self.take()

    def ident(self, what: str) -> _Token:
        tok = self.peek()
        if tok.kind != "ident":
            self.fail("syntax", f"expected {what}, found '{tok.text}'")
        return self.take()

    def refuse_word(self, tok: _Token):
        construct = _REFUSED_WORDS.get(tok.text)
        if construct is not None:
            self.fail(construct, self._rest_of_declaration(), tok)

    def _rest_of_declaration(self) -> str:
        words = []
        j = self.i
        while j < len(self.tokens) and self.tokens[j].text not in (";", "{") and len(words) < 8:
            if self.tokens[j].kind == "eof":
                break
            words.append(self.tokens[j].text)
            j += 1
        return " ".join(words)

    # -- file level -------------------------------------------------------------------

    def parse(self) -> IdlFile:
        result = IdlFile(path=self.path)
        while self.peek().kind != "eof":
            tok = self.peek()
            if tok.kind == "include":
                result.includes.append(self.take().text)
            elif tok.text == "[" or tok.text == "interface":
                iface = self.interface()
                if any(other.name == iface.name for other in result.interfaces):
                    raise IdlError(self.path, iface.line, "redefinition",
                                   f"interface {iface.name} is declared twice")
                result.interfaces.append(iface)
            else:
                self.refuse_word(tok)
                self.fail("declaration", self._rest_of_declaration() or tok.text)
        return result

    def annotations(self) -> List[tuple]:
        """[a, b(c), ...] -> [(name, argument or None, token)]."""
        found = []
        if self.peek().text != "[":
            return found
        self.take()
        while True:
            name = self.ident("an annotation")
            arg = None
            if self.peek().kind == "raw":
                arg = self.take().text
            elif self.peek().text == "(":
                self.fail("annotation", f"{name.text}(...)", name)
            found.append((name.text, arg, name))
            if self.peek().text == ",":
                self.take()
                continue
            self.expect("]", "after the annotations")
            return found

    def interface(self) -> Interface:
        uuid = None
        scriptable = False
        for name, arg, tok in self.annotations():
            if name == "uuid":
                if not _UUID_RE.match(arg):
                    self.fail("uuid", f"'{arg}' is not xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", tok)
                uuid = arg.lower()
            elif name == "scriptable":
                scriptable = True
            else:
                self.fail("interface annotation", name, tok)
        kw = self.peek()
        if kw.text != "interface":
            self.refuse_word(kw)
            self.fail("declaration", self._rest_of_declaration() or kw.text)
        self.take()
        name = self.ident("the interface's name")
        if self.peek().text == ";":
            self.fail("forward declaration", f"interface {name.text};", name)
        if self.peek().text != ":":
            self.fail("interface", f"{name.text} names no parent (the subset needs ': {ROOT_INTERFACE}')",
                      name)
        self.take()
        parent = self.ident("the parent interface")
        if parent.text != ROOT_INTERFACE:
            self.fail("parent interface", f"{name.text} : {parent.text} (only {ROOT_INTERFACE})",
                      parent)
        if uuid is None:
            self.fail("interface", f"{name.text} has no uuid(...) annotation", name)
        self.expect("{", "to open the interface")
        methods: List[Method] = []
        while self.peek().text != "}":
            if self.peek().kind == "eof":
                self.fail("syntax", f"interface {name.text} is not closed with '}}'")
            method = self.method()
            if any(m.name == method.name for m in methods):
                raise IdlError(self.path, method.line, "overloaded method",
                               f"{method.name} is declared twice in {name.text}")
            methods.append(method)
        self.take()
        self.expect(";", "after the interface's closing brace")
        return Interface(name=name.text, parent=parent.text, iid=uuid, scriptable=scriptable,
                         methods=methods, line=name.line)

    # -- members ----------------------------------------------------------------------

    def type_name(self, allowed: tuple, role: str) -> _Token:
        tok = self.peek()
        if tok.kind != "ident":
            self.fail("syntax", f"expected {role}, found '{tok.text}'")
        self.refuse_word(tok)
        if tok.text not in allowed:
            # Multi-word types ("unsigned long") are reported whole.
            words = [tok.text]
            if tok.text == "unsigned" and self.peek(1).kind == "ident":
                words.append(self.peek(1).text)
                if self.peek(2).text == "long" and words[1] == "long":
                    words.append("long")
            self.fail("type", f"{' '.join(words)} as {role}", tok)
        return self.take()

    def method(self) -> Method:
        for ann, _arg, tok in self.annotations():
            self.fail("method annotation", ann, tok)
        result = self.type_name(RESULT_TYPES, "a result")
        name = self.ident("the method's name")
        self.expect("(", f"after {name.text}")
        params: List[Param] = []
        while self.peek().text != ")":
            if params:
                self.expect(",", "between parameters")
            params.append(self.param(name.text))
            if any(p.name == params[-1].name for p in params[:-1]):
                self.fail("parameter", f"{params[-1].name} appears twice in {name.text}")
        self.take()
        if self.peek().kind == "ident" and self.peek().text == "raises":
            self.fail("raises clause", name.text)
        self.expect(";", f"after {name.text}(...)")
        return Method(name=name.text, params=params,
                      result=None if result.text == "void" else result.text, line=result.line)

    def param(self, method: str) -> Param:
        for ann, _arg, tok in self.annotations():
            self.fail("parameter annotation", f"[{ann}] in {method}", tok)
        direction = self.ident("a parameter direction")
        if direction.text in ("out", "inout"):
            self.fail("parameter direction", f"{direction.text} in {method}", direction)
        if direction.text != "in":
            self.fail("parameter", f"'{direction.text}' in {method} (expected 'in TYPE NAME')",
                      direction)
        ptype = self.type_name(PARAM_TYPES, f"a parameter of {method}")
        name = self.ident("the parameter's name")
        return Param(name=name.text, direction="in", type=ptype.text, line=direction.line)


def parse_text(text: str, path: str = "<idl>") -> IdlFile:
    """Reads IDL text; raises IdlError on anything outside the subset."""
    return _Parser(_Lexer(text, path).run(), path).parse()


def parse_file(path: str) -> IdlFile:
    """Reads an IDL file (UTF-8); raises IdlError on anything outside the subset."""
    with open(path, encoding="utf-8") as f:
        return parse_text(f.read(), path)


def main(argv: List[str]) -> int:
    if len(argv) != 2:
        print("usage: idl_reader.py FILE.idl", file=sys.stderr)
        return 2
    try:
        idl = parse_file(argv[1])
    except IdlError as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print(f"{argv[1]}: {e.strerror}", file=sys.stderr)
        return 1
    for iface in idl.interfaces:
        print(f"interface {iface.name} : {iface.parent} {{{iface.iid}}}"
              f"{' scriptable' if iface.scriptable else ''}")
        for i, m in enumerate(iface.methods):
            args = ", ".join(f"{p.direction} {p.type} {p.name}" for p in m.params)
            print(f"  slot {FIRST_METHOD_SLOT + i}: {m.result or 'void'} {m.name}({args})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
