#!/usr/bin/env python3
"""Writes the self-contained page: index.html with its style sheet, its script and the
single-file module (which carries the WebAssembly inside) inlined, so that it opens from
file:// with nothing beside it."""
import sys

html, module, script, style = (open(p, encoding="utf-8").read() for p in sys.argv[1:5])

def safe(js):
    # A script element ends at the first "</script"; the module never holds one, but say so.
    assert "</script" not in js.lower()
    return js

html = html.replace('<link rel="stylesheet" href="page.css">', "<style>\n" + style + "</style>")
html = html.replace('<script src="page.js"></script>', "<script>\n" + safe(script) + "</script>")
html = html.replace('<script>veltraStart("veltra.js");</script>',
                    "<script>\n" + safe(module) + "</script>\n<script>veltraStart(null);</script>")
sys.stdout.write(html)
