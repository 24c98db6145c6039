"""The content-security policy in the real web view: inline handlers, inline scripts and style
elements that reach the page are refused."""


def _violations(app):
    app.js(
        "window.__violations = [];"
        "document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));"
    )


def test_an_injected_inline_handler_does_not_run(app):
    _violations(app)
    app.js(
        "const img = document.createElement('img');"
        "img.setAttribute('onerror', 'window.__inlineHandler = true');"
        "img.src = 'data:image/png;base64,broken';"
        "document.body.append(img);"
        "const button = document.createElement('button');"
        "button.setAttribute('onclick', 'window.__inlineClick = true');"
        "document.body.append(button); button.click();"
    )
    app.wait_for("return window.__violations.length > 0;")
    assert app.js("return [window.__inlineHandler, window.__inlineClick];") == [None, None]


def test_an_injected_inline_script_does_not_run(app):
    _violations(app)
    app.js("const s = document.createElement('script'); s.textContent = 'window.__inlineScript = true'; document.body.append(s);")
    app.wait_for("return window.__violations.length > 0;")
    assert app.js("return window.__inlineScript;") is None


def test_an_injected_style_element_is_not_applied(app):
    _violations(app)
    app.build({"tag": "p", "attrs": {"id": "probe"}, "text": "probe"})
    app.js("const s = document.createElement('style'); s.textContent = '#probe { color: rgb(1, 2, 3) !important; }'; document.head.append(s);")
    app.wait_for("return window.__violations.length > 0;")
    assert app.style("#probe", "color") != "rgb(1, 2, 3)"


def test_a_style_attribute_is_not_applied(app):
    _violations(app)
    app.build({"tag": "p", "attrs": {"id": "probe2"}, "text": "probe"})
    app.js("document.getElementById('probe2').setAttribute('style', 'color: rgb(4, 5, 6)');")
    app.wait_for("return window.__violations.length > 0;")
    assert app.style("#probe2", "color") != "rgb(4, 5, 6)"



def test_a_socket_goes_only_to_the_configured_hub(app):
    # The page's own policy allows loopback sockets; the shell's header admits the configured
    # Hub's live origin alone (here the default address), so a socket to a loopback port that
    # listens is refused before it connects.
    import socket

    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        port = listener.getsockname()[1]
        error = app.js(
            "try { new WebSocket(arguments[0], ['tunvale.v1']); return null; } catch (e) { return e.name + ': ' + e.message; }",
            f"ws://127.0.0.1:{port}/v1/projects/p/live",
        )
    assert error is not None and error.startswith("SecurityError"), error
