#!/usr/bin/env python3
"""Writes webview2_stubs.h from the SDK's WebView2.h: for each interface named below, a class answering
E_NOTIMPL to every method of the interface and of the interfaces it extends, whose QueryInterface also
answers those. The fakes (webview2_fake.h) override what the window shell calls.

  make_stubs.py build-windows/deps/nuget/microsoft.web.webview2/<version>/build/native/include/WebView2.h
"""
import re
import sys

INTERFACES = [
    "ICoreWebView2Environment",
    "ICoreWebView2Controller4",
    "ICoreWebView2_11",
    "ICoreWebView2Settings6",
    "ICoreWebView2WebResourceRequestedEventArgs",
    "ICoreWebView2WebResourceRequest",
    "ICoreWebView2WebResourceResponse",
    "ICoreWebView2WebMessageReceivedEventArgs",
    "ICoreWebView2NavigationStartingEventArgs",
    "ICoreWebView2ProcessFailedEventArgs",
    "ICoreWebView2ScriptDialogOpeningEventArgs",
    "ICoreWebView2ContextMenuRequestedEventArgs",
    "ICoreWebView2ContextMenuTarget",
    "ICoreWebView2ContextMenuItemCollection",
    "ICoreWebView2ContextMenuItem",
]


def parse(header):
    decl = re.compile(r'MIDL_INTERFACE\("[^"]+"\)\s*\n\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};', re.S)
    method = re.compile(r'virtual\s+(?:/\*[^*]*\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;', re.S)
    interfaces = {}
    for m in decl.finditer(header):
        methods = []
        for mm in method.finditer(m.group(3)):
            params = " ".join(re.sub(r"/\*.*?\*/", "", mm.group(2), flags=re.S).split())
            methods.append((mm.group(1), params))
        interfaces[m.group(1)] = (m.group(2), methods)
    return interfaces


def commented(params):
    if not params or params == "void":
        return ""
    out = []
    for p in params.split(","):
        p = p.strip()
        name = re.search(r"(\w+)$", p).group(1)
        out.append(p[: -len(name)].rstrip() + " /*" + name + "*/")
    return ", ".join(out)


def main():
    interfaces = parse(open(sys.argv[1]).read())
    print("// Every method of the WebView2 interfaces that the window's test double implements, answering")
    print("// E_NOTIMPL; the fakes (webview2_fake.h) override what the shell calls. Written by make_stubs.py from")
    print("// the SDK's WebView2.h; each stub answers QueryInterface for its interface and those it extends.")
    print("#pragma once\n\n#include <WebView2.h>\n\n#include \"platform/windows/window/com.h\"\n")
    print("namespace updater::test::webview2 {\n\nusing platform::windows::ComObject;\n")
    for name in INTERFACES:
        chain = []
        n = name
        while n in interfaces:
            chain.insert(0, n)
            n = interfaces[n][0]
        stub = "Stub" + name[1:]
        print(f"class {stub} : public ComObject<{name}> {{\n public:\n  {stub}() : ComObject(IID_{name}) {{}}")
        if len(chain) > 1:
            iids = ", ".join("&IID_" + c for c in chain[:-1])
            print("  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {")
            print(f"    for (const IID* iid : {{{iids}}}) {{")
            print("      if (out != nullptr && IsEqualIID(riid, *iid)) {")
            print(f"        *out = static_cast<{name}*>(this);")
            print("        AddRef();\n        return S_OK;\n      }\n    }")
            print("    return ComObject::QueryInterface(riid, out);\n  }")
        for c in chain:
            for m, params in interfaces[c][1]:
                print(f"  HRESULT STDMETHODCALLTYPE {m}({commented(params)}) override {{ return E_NOTIMPL; }}")
        print("};\n")
    print("}  // namespace updater::test::webview2")


main()
