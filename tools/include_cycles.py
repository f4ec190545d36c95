#!/usr/bin/env python3
"""Prints the largest include cycle of the engine, counted in translation units.

The graph. Its nodes are the engine's translation units: every .cpp below the layer folders
(LAYERS below; tests/, tools/ and bench/ are not engine code). A header belongs to a module,
the set of units that implement it:
  - the units that own it by name: a unit owns the header of its own base name in its folder
    (foundation/zone.cpp owns foundation/zone.h); failing that, the header named by the unit's
    name cut at an underscore, longest first, when the unit includes it (render/gl_mdl_draw.cpp
    owns render/gl_mdl.h);
  - and the units that define a function or a variable the header declares at file scope
    (client/cl_parse.cpp defines what client/client.h declares).
A header with no such unit (types, constants and inline code only) is in no module.
There is an edge a -> b when unit a reads, directly or through any chain of includes (what the
preprocessor reads), a header whose module holds unit b, b != a.

The cycle. A strongly connected component of the graph: a largest set of units each of which
reaches every other along edges; a single unit is no cycle. The tool prints the size of the
largest component, the folders it spans and its units; with --max N it exits 1 when that size
is above N. --why lists, for each unit of the largest cycle, the includes that lead into it.

Usage: tools/include_cycles.py [--max N] [--all] [--why] [--root DIR]
The declaration scan is a light one made for this tree's style: comments and strings are
removed, file-scope statements are split at braces and semicolons; static, inline, constexpr
and type definitions declare no module.
"""
import argparse
import os
import re
import sys

# The layers from the bottom; a folder missing from the tree is skipped.
LAYERS = ["platform", "foundation", "common", "server", "net", "sound", "render", "fx", "client",
          "host"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
NOT_A_NAME = {"if", "while", "for", "switch", "return", "sizeof", "alignas", "decltype",
              "static_assert", "noexcept", "operator", "__attribute__"}
TYPE_START = re.compile(r"^(typedef|using|struct|class|enum|union|template|static|constexpr|"
                        r"inline|namespace|static_assert)\b")


class Tree:
    def __init__(self, root):
        self.root = root
        self.units, self.headers = [], set()
        for layer in LAYERS:
            for folder, _dirs, files in os.walk(os.path.join(root, layer)):
                for name in files:
                    rel = os.path.relpath(os.path.join(folder, name), root)
                    if name.endswith(".cpp"):
                        self.units.append(rel)
                    elif name.endswith(".h"):
                        self.headers.add(rel)
        self.units.sort()
        self._text, self._includes = {}, {}

    def text(self, path):
        if path not in self._text:
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                self._text[path] = f.read()
        return self._text[path]

    def includes(self, path):
        """The project headers path includes itself, in order."""
        if path not in self._includes:
            found = []
            for name in INCLUDE.findall(self.text(path)):
                # Written from the root; a bare name is beside the including file.
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if name in self.headers:
                    found.append(name)
                elif beside in self.headers:
                    found.append(beside)
            self._includes[path] = found
        return self._includes[path]

    def reads(self, unit):
        """Every header the preprocessor reads for unit."""
        seen, todo = set(), list(self.includes(unit))
        while todo:
            header = todo.pop()
            if header not in seen:
                seen.add(header)
                todo.extend(self.includes(header))
        return seen


def code_only(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    return re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)


def file_scope_statements(text):
    """(statement, terminator) pairs at file scope; namespace and extern "C" bodies count as
    file scope, every other brace body is skipped."""
    out, buf, scopes = [], [], []
    for ch in code_only(text):
        if ch == "{":
            statement = "".join(buf).strip()
            at_file_scope = all(scopes)
            if at_file_scope:
                out.append((statement, "{"))
            opens_scope = at_file_scope and re.match(r'^(namespace\b|extern\s*""$)', statement)
            scopes.append(bool(opens_scope))
            buf = []
        elif ch == "}":
            if scopes:
                scopes.pop()
            buf = []
        elif ch == ";":
            if all(scopes):
                out.append(("".join(buf).strip(), ";"))
            buf = []
        else:
            buf.append(ch)
    return out


def without_attributes(statement):
    statement = re.sub(r"__attribute__\s*\(\(.*?\)\)", " ", statement)
    return re.sub(r"\[\[.*?\]\]", " ", statement).strip()


def function_name(statement):
    match = re.search(r"([A-Za-z_]\w*)\s*\(", statement)
    if match and match.group(1) not in NOT_A_NAME:
        return match.group(1)
    return None


def last_name(text):
    names = re.findall(r"[A-Za-z_]\w*", re.sub(r"\[[^\]]*\]", " ", text))
    return names[-1] if names else None


def declared_names(text):
    """Functions and variables a header declares (what some unit must define)."""
    names = set()
    for statement, end in file_scope_statements(text):
        statement = without_attributes(statement)
        if end != ";" or TYPE_START.match(statement):
            continue
        if statement.startswith("extern"):
            head = statement.split("=")[0]
            name = function_name(head) if "(" in head else None
            parts = [name] if name else [last_name(part) for part in head.split(",")]
            names.update(p for p in parts if p)
        else:
            name = function_name(statement)
            if name:
                names.add(name)
    return names


def defined_names(text):
    """Functions and variables a unit defines with external linkage."""
    names = set()
    for statement, end in file_scope_statements(text):
        statement = without_attributes(statement)
        if TYPE_START.match(statement) or statement.startswith("extern"):
            continue
        head = statement.split("=")[0]
        if end == "{" and "(" in head:
            name = function_name(head)
        elif "(" in head:
            continue  # a declaration, or a variable built by a constructor call
        else:
            name = last_name(head) if len(re.findall(r"[A-Za-z_]\w*", head)) >= 2 else None
        if name:
            names.add(name)
    return names


def owned_header(tree, unit):
    folder, name = os.path.split(unit)
    parts = name[:-4].split("_")
    same = os.path.join(folder, name[:-4] + ".h")
    if same in tree.headers:
        return same
    for cut in range(len(parts) - 1, 0, -1):
        candidate = os.path.join(folder, "_".join(parts[:cut]) + ".h")
        if candidate in tree.headers and candidate in tree.includes(unit):
            return candidate
    return None


def modules(tree):
    module = {header: set() for header in tree.headers}
    definer = {}
    for unit in tree.units:
        owned = owned_header(tree, unit)
        if owned:
            module[owned].add(unit)
        for name in defined_names(tree.text(unit)):
            definer.setdefault(name, set()).add(unit)
    for header in tree.headers:
        for name in declared_names(tree.text(header)):
            module[header] |= definer.get(name, set())
    return module


def components(nodes, edges):
    """Tarjan's strongly connected components, iterative."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    for start in nodes:
        if start in index:
            continue
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        work = [(start, iter(edges[start]))]
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(edges[child])))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                result.append(sorted(group))
    return result


def main():
    parser = argparse.ArgumentParser(description="Largest include cycle by translation unit.")
    parser.add_argument("--max", type=int, help="exit 1 when the largest cycle is larger")
    parser.add_argument("--all", action="store_true", help="list every cycle, largest first")
    parser.add_argument("--why", action="store_true", help="the includes inside the largest cycle")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    tree = Tree(os.path.normpath(args.root))
    module = modules(tree)
    edges = {}
    for unit in tree.units:
        targets = set()
        for header in tree.reads(unit):
            targets |= module[header]
        targets.discard(unit)
        edges[unit] = sorted(targets)

    cycles = [c for c in components(tree.units, edges) if len(c) > 1]
    cycles.sort(key=lambda c: (-len(c), c))
    largest = cycles[0] if cycles else []
    folders = sorted({unit.split(os.sep)[0] for unit in largest}, key=LAYERS.index)
    print(f"largest include cycle: {len(largest)} translation units"
          + (f" across {', '.join(folders)}" if folders else ""))
    for group in cycles if args.all else cycles[:1]:
        if args.all:
            print(f"-- {len(group)} units")
        members = set(group)
        for unit in group:
            print(f"  {unit}")
            if not args.why or group is not largest:
                continue
            for header in tree.includes(unit):
                reached = set()
                for read in {header} | tree.reads(header):
                    reached |= module[read] & members
                reached.discard(unit)
                if reached:
                    print(f"      {header} -> {' '.join(sorted(reached))}")
    if args.max is not None and len(largest) > args.max:
        print(f"include_cycles: the largest cycle holds {len(largest)} units, more than {args.max}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        # The reader stopped early (`| head`): what it took is all it wanted.
        sys.stderr.close()
        sys.exit(0)
