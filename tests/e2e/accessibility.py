"""What a screen reader on the AT-SPI bus finds of the running program: every control with a
role and a name, the labels linked to the controls beside them, the colour picker's colour, the
focus on the first tab stop, and the caption's name following the text put into 编辑框1."""
import os
import sys
import time

import pyatspi

# The window title, from tools/xwin/session.sh through accessibility.sh.
TITLE = os.environ["TESSIVO_WINDOW_TITLE"]
START_SECONDS = 20
CHANGE_SECONDS = 5

# (role, name) that must be in the window; a label's name is its text.
EXPECTED = [
    ("frame", TITLE),
    ("push button", "打开本地图片..."),
    ("push button", "保存修改后的图片到..."),
    ("push button", "还原加字标签位置"),
    ("check box", "加粗"),
    ("check box", "倾斜"),
    ("check box", "下划线"),
    ("combo box", "字体"),
    ("combo box", "大小"),
    ("push button", "颜色"),
    ("text", "要加的字"),
    ("text", "图片宽度"),
    ("text", "图片高度"),
    ("label", "字体:"),
    ("label", "大小:"),
    ("label", "颜色:"),
    ("label", "图片宽度:"),
    ("label", "图片高度:"),
    ("canvas", "图片"),
    ("separator", "分隔线"),
]
LABELLED = {"字体": "字体:", "大小": "大小:", "颜色": "颜色:"}
# Layout containers that readers pass over.
UNNAMED_ROLES = {"filler", "list", "scroll bar"}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def find_window():
    deadline = time.time() + START_SECONDS
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == TITLE:
                    return window
        time.sleep(0.1)
    fail("no window %r on the accessibility bus" % TITLE)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def main():
    window = find_window()
    nodes = list(walk(window))
    found = [(node.getRoleName(), node.name) for node in nodes]
    for expected in EXPECTED:
        if expected not in found:
            fail("no %s named %r; found %r" % (expected[0], expected[1], found))
    for role, name in found:
        if not name and role not in UNNAMED_ROLES:
            fail("a nameless %s" % role)
    by_name = {node.name: node for node in nodes}
    for name, label in LABELLED.items():
        if labelled_by(by_name[name]) != [label]:
            fail("%r is labelled by %r, expected %r" % (name, labelled_by(by_name[name]), label))
    picker = by_name["颜色"]
    if picker.description != "红 128，绿 0，蓝 0":
        fail("the colour picker describes itself as %r" % picker.description)
    focused = [n.name for n in nodes if n.getState().contains(pyatspi.STATE_FOCUSED)]
    if focused != ["下划线"]:
        fail("focused: %r, expected the check box 下划线" % focused)
    canvas = by_name["图片"]
    if canvas.childCount != 1 or canvas[0].getRoleName() != "label":
        fail("the canvas holds no caption label")
    caption = canvas[0]
    if not caption.name.startswith("这里写入图片要加的内容"):
        fail("the caption says %r" % caption.name)

    # A reader's own edit: the caption follows 编辑框1, and the reader hears of it.
    by_name["要加的字"].queryEditableText().setTextContents("你好")
    deadline = time.time() + CHANGE_SECONDS
    while caption.name != "你好" and time.time() < deadline:
        time.sleep(0.05)
    if caption.name != "你好":
        fail("after typing 你好 the caption says %r" % caption.name)
    print("%d accessible objects, every control named; the caption follows the text" % len(nodes))


main()
