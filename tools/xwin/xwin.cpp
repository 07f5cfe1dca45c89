// Finds a top-level window by its exact title on an X display and waits for it, closes it the
// way a window manager would, photographs it, or gives it keys and mouse input through XTest.
// Made for scripts and tests under Xvfb, where no window manager runs.
//
//   xwin wait <title> [timeout-seconds]  prints "<id> <x> <y> <width> <height>" (outer, root)
//   xwin gone <title> [timeout-seconds]  waits until no window of that title is shown
//   xwin count <title> <n> [timeout-seconds]
//                                        waits until at least n windows of that title are shown
//   xwin focused <title> [timeout-seconds]
//                                        waits until the window (the topmost of that title)
//                                        has the keyboard focus
//   xwin settle <title> [timeout-seconds]
//                                        waits until the window's geometry stays put a moment
//   xwin popup|nopopup [timeout-seconds]  waits until a popup (a list, a menu) is shown, or
//                                         until none is
//   xwin close <title>                    sends WM_DELETE_WINDOW
//   xwin still <title> <milliseconds> [timeout-seconds]
//                                         waits until what the window shows stays the same that
//                                         long (it has handled the input given so far)
//   xwin size <title>                     prints "<width> <height>" of the window itself, inside
//                                         any frame
//   xwin shot <title> <file.png> [<x> <y> <width> <height>]
//                                         saves what the window shows, or that part of it (its
//                                         own coordinates)
//   xwin differ <a.png> <b.png> [<x> <y> <width> <height>]...
//                                         prints how many pixels of two pictures of one size
//                                         differ, outside the areas given, and where
//   xwin cover <title> <x> <y> <width> <height> <hold-ms> <after-ms>
//                                         maps a window past the window manager (a tooltip's
//                                         kind) of one colour over that part of the window,
//                                         unmaps it hold-ms later, and after-ms after that
//                                         prints how many pixels there still show its colour
//   xwin waitcolour <title> <x> <y> <red> <green> <blue> [timeout-seconds]
//                                         waits until the screen shows that colour at a point
//                                         of the window, looking every millisecond
//   xwin colour <title> <x> <y>           prints "<red> <green> <blue>" of what the screen shows
//                                         at a point of the window (its own coordinates)
//   xwin list                             prints the shown top-level windows' titles
//   xwin key <key>...                     presses and releases keys: X key names, with "ctrl+",
//                                         "shift+" or "alt+" before them (ctrl+a, Return)
//   xwin type <text>                      types printable ASCII text
//   xwin click|press|move <title> <x> <y> the left button at a point of the window (its own
//                                         coordinates): clicked, pressed and held, or the
//                                         pointer moved there
//   xwin release                          releases the left button
//   xwin wheel <title> <x> <y> up|down|left|right <notches> [shift]
//                                         turns the wheel over a point of the window, the
//                                         horizontal wheel for left and right, with Shift held
//                                         if asked
//   xwin drop <title> <x> <y> <file>...   drags the files onto a point of the window and drops
//                                         them, as a file manager does (XDND); fails when the
//                                         window refuses them
//   xwin sleep <milliseconds>
//
// Several commands may follow one another, separated by a lone ";" argument; the first that
// fails ends the run with its code.
//
// Exit codes: 0 done, 1 no such window or it failed, 2 wrong arguments, 3 no display.
#include <QDir>
#include <QImage>
#include <QString>
#include <QUrl>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// These double as the return values of the command functions: main goes on to the next command
// while it gets kDone and otherwise ends the process with the code it got, so a new command has to
// return one of them.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNoDisplay = 3;
// Used where a command line gives no timeout, and also as the limit for the whole exchange in
// dropFiles, which takes no timeout argument.
constexpr double kDefaultTimeoutSeconds = 10.0;
// The pause between two looks at the display in the waiting loops. waitColour does not use it and
// looks every millisecond instead.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// A geometry unchanged this long counts as settled.
constexpr auto kSettledFor = std::chrono::milliseconds(150);
constexpr unsigned kLeftButton = 1;
// A window manager puts the client inside a frame or two; deeper windows are not top-level.
constexpr int kSearchDepth = 3;
// XGetWindowProperty counts its length in 32-bit units, so 4096 of them allow a title of 16384
// bytes; the rest of a longer one is not read.
constexpr long kLongestTitleInLongs = 4096;

// Windows come and go while we look at them: a vanished one is simply skipped.
int ignoreXError(Display*, XErrorEvent*) {
    // Xlib's default handler ends the process on a protocol error. With this one installed, a
    // request on a vanished window makes the Xlib call return a failure status instead, so callers
    // have to check those results.
    return 0;
}

// What outerGeometry returns. The id is that of the window that was asked about, while the
// position and size belong to its frame, so the two may describe different X windows.
struct Geometry {
    Window id = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

// Owns the display connection for the whole run and closes it on destruction. Opening can fail and
// leaves a null display: main checks display() first, because the other methods hand the pointer
// straight to Xlib.
class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display_)
            XCloseDisplay(display_);
    }
    // A copy would close the same display a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    // False lets the server create a name it does not know yet, so a lookup works even when no
    // other client has used that atom.
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

private:
    Display* display_;
};

// Reads the title in two steps: _NET_WM_NAME, which is UTF-8 already, and if that is missing or of
// another type, the older WM_NAME converted to UTF-8. A window with neither gives no value, which
// compares unequal to any title, the empty one included.
std::optional<std::string> utf8Name(const Connection& x, Window window) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display(), window, x.atom("_NET_WM_NAME"), 0, kLongestTitleInLongs,
                           False, x.atom("UTF8_STRING"), &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        // The name is copied out before XFree, since the buffer belongs to Xlib. Data of another
        // type or format is freed too and then ignored, which leads on to WM_NAME.
        std::optional<std::string> name;
        if (actualType == x.atom("UTF8_STRING") && format == 8)
            name = std::string(reinterpret_cast<const char*>(data), count);
        XFree(data);
        if (name)
            return name;
    }

    // WM_NAME may come in several encodings, so Xlib converts it. XGetWMName reports failure when
    // the property is not there.
    XTextProperty property{};
    if (!XGetWMName(x.display(), window, &property) || !property.value)
        return std::nullopt;
    std::optional<std::string> name;
    char** list = nullptr;
    int items = 0;
    // Negative results are errors; a positive one counts characters that could not be converted,
    // and the list is still usable then. That is why the test is >= Success (0) and not equality.
    if (Xutf8TextPropertyToTextList(x.display(), &property, &list, &items) >= Success && list) {
        if (items > 0)
            name = std::string(list[0]);
        XFreeStringList(list);
    } else {
        // Without a conversion the raw bytes serve as the title. The length comes from nitems, so
        // nothing here depends on a terminating zero.
        name = std::string(reinterpret_cast<const char*>(property.value), property.nitems);
    }
    XFree(property.value);
    return name;
}

// Returns the direct children in stacking order, bottom first, as XQueryTree gives them. A window
// that has vanished or has no children gives an empty list, so callers can loop over the result
// without a check.
std::vector<Window> childrenOf(const Connection& x, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(x.display(), window, &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
// unmapped frame does not count. A vanished window makes the attribute request fail and is
// reported as not viewable.
bool isViewable(const Connection& x, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x.display(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

std::optional<Window> findWindow(const Connection& x, Window under, const std::string& title,
                                 int depth) {
    // Topmost first: the last child is on top of the stack.
    const std::vector<Window> children = childrenOf(x, under);
    // The search goes depth first: a match inside the topmost child wins over a match among the
    // siblings below it. With depth 3 from the root it looks at the root's children, their
    // children and their grandchildren, and no deeper.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // The title is compared whole and case-sensitively. A window with the right title that is
        // not viewable is passed over, but its children are still searched.
        if (utf8Name(x, *it) == title && isViewable(x, *it))
            return *it;
        if (depth > 1)
            if (auto found = findWindow(x, *it, title, depth - 1))
                return found;
    }
    return std::nullopt;
}

// The lookup that the commands taking a title share. Each call walks the window tree anew, so an
// id found earlier is not reused by a later command, and of several windows with one title the
// topmost is taken.
std::optional<Window> findTopLevel(const Connection& x, const std::string& title) {
    // Sends what is still queued and waits until the server has processed it, so the tree read
    // next reflects the requests this program made before.
    XSync(x.display(), False);
    return findWindow(x, x.root(), title, kSearchDepth);
}

void collectShown(const Connection& x, Window under, int depth,
                  std::vector<std::pair<Window, std::string>>& found) {
    // Appends a window before its descendants and lower windows before higher ones, the opposite
    // of the order in findWindow. Untitled windows are left out of the list, yet their children
    // are visited, since a frame without a title may hold a titled client.
    for (const Window child : childrenOf(x, under)) {
        if (isViewable(x, child))
            if (auto name = utf8Name(x, child))
                found.emplace_back(child, *name);
        if (depth > 1)
            collectShown(x, child, depth - 1, found);
    }
}

// A snapshot of the viewable titled windows down to kSearchDepth. Windows can appear or vanish
// during the walk, so callers that wait for a state take a new snapshot on each pass.
std::vector<std::pair<Window, std::string>> shownWindows(const Connection& x) {
    XSync(x.display(), False);
    std::vector<std::pair<Window, std::string>> found;
    collectShown(x, x.root(), kSearchDepth, found);
    return found;
}

// Counts each listed window whose title matches exactly, at whatever level it lies. A window and a
// child of it with the same title therefore count as two.
int countShown(const Connection& x, const std::string& title) {
    const auto shown = shownWindows(x);
    return static_cast<int>(std::count_if(
        shown.begin(), shown.end(), [&](const auto& window) { return window.second == title; }));
}

// The outer geometry is that of the window's frame, the ancestor just below the root; without a
// window manager that is the window itself.
std::optional<Geometry> outerGeometry(const Connection& x, Window window) {
    // Climbs from the window to the ancestor whose parent is the root. For a client in a frame in
    // the root, the first pass finds the frame as parent and moves up, and the second finds the
    // root and stops.
    Window frame = window;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // Fails when the window went away during the climb. The callers treat that like a window
        // that was not found, and the waiting ones try again.
        if (!XQueryTree(x.display(), frame, &root, &parent, &children, &count))
            return std::nullopt;
        // Only the parent matters here, but XQueryTree allocates the child list all the same and
        // it has to be freed on each pass.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display(), frame, &attributes))
        return std::nullopt;
    // X leaves the border out of width and height but puts x and y at its outer corner. Adding
    // both sides gives the outer size: a width of 300 with a border of 2 becomes 304.
    const auto border = static_cast<unsigned>(2 * attributes.border_width);
    return Geometry{window, attributes.x, attributes.y,
                    static_cast<unsigned>(attributes.width) + border,
                    static_cast<unsigned>(attributes.height) + border};
}

// Looks before it checks the clock, so a timeout of 0 still makes one attempt. A window found but
// gone before its geometry could be read counts as not found, and the loop goes on.
int waitFor(const Connection& x, const std::string& title, double timeoutSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (const auto window = findTopLevel(x, title))
            if (const auto geometry = outerGeometry(x, *window)) {
                std::printf("0x%lx %d %d %u %u\n", geometry->id, geometry->x, geometry->y,
                            geometry->width, geometry->height);
                return kDone;
            }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPollInterval);
    }
    std::fprintf(stderr, "xwin: no window \"%s\" within %g s\n", title.c_str(), timeoutSeconds);
    return kFailed;
}

// True when the window lists the given atom in WM_PROTOCOLS. A window without that property gives
// false, and closeWindow then reports a failure instead of sending a message the client never said
// it handles.
bool acceptsDeleteWindow(const Connection& x, Window window, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    bool accepts = false;
    if (XGetWMProtocols(x.display(), window, &protocols, &count) && protocols) {
        for (int i = 0; i < count; ++i)
            accepts = accepts || protocols[i] == deleteWindow;
        XFree(protocols);
    }
    return accepts;
}

// Asks the client to close and returns without waiting for it. The program may put up a question
// or stay open, so kDone says only that the message was sent; the gone command is there to wait
// for the end.
int closeWindow(const Connection& x, const std::string& title) {
    const auto window = findTopLevel(x, title);
    if (!window) {
        std::fprintf(stderr, "xwin: no window \"%s\"\n", title.c_str());
        return kFailed;
    }
    const Atom deleteWindow = x.atom("WM_DELETE_WINDOW");
    if (!acceptsDeleteWindow(x, *window, deleteWindow)) {
        std::fprintf(stderr, "xwin: \"%s\" does not take WM_DELETE_WINDOW\n", title.c_str());
        return kFailed;
    }
    // The protocol atom travels in the first data item of a WM_PROTOCOLS message. Format 32 makes
    // Xlib take the data as an array of long, whatever the size of a long is.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = x.atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window, whatever events it
    // has selected.
    const bool sent = XSendEvent(x.display(), *window, False, NoEventMask, &event) != 0;
    XSync(x.display(), False);
    return sent ? kDone : kFailed;
}

// The number of zero bits below the lowest set bit of a mask: 0xFF00 gives 8. The test for a zero
// mask keeps the loop from running forever, as a mask without bits would never show a set one.
int channelShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Takes one colour channel out of a pixel and scales it to 0..255, whatever its width. With the
// 5-bit mask 0xF800 the shift is 11 and the maximum 31, so a stored 16 becomes 16 * 255 / 31 =
// 131, rounded down.
int channel(unsigned long pixel, unsigned long mask) {
    // A visual without colour masks would otherwise lead to a division by zero below.
    if (!mask)
        return 0;
    const unsigned long value = (pixel & mask) >> channelShift(mask);
    const unsigned long maximum = mask >> channelShift(mask);
    return static_cast<int>(value * 255 / maximum);
}

// A rectangle whose coordinates depend on its user: root coordinates for grabRoot, the window's
// own for screenshot and cover, and picture coordinates for differ.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// What the screen shows in an area of the root window, clipped to the screen; null when nothing
// of it is on the screen.
QImage grabRoot(const Connection& x, Area area) {
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(x.display(), x.root(), &rootAttributes);
    // XGetImage fails as a whole when a part of the area lies off the screen, so the area is cut
    // first. An area at x = -20 with width 100 becomes 0 to 80; the image is then 80 wide, and its
    // column 0 is the screen's edge, not the area's.
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, rootAttributes.width);
    const int bottom = std::min(area.y + area.height, rootAttributes.height);
    if (right <= left || bottom <= top)
        return {};
    XImage* pixels =
        XGetImage(x.display(), x.root(), left, top, static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!pixels)
        return {};
    // The pixels are converted through the image's own masks, so the result has 8 bits a channel
    // at any screen depth and can be compared with colours made by qRgb.
    QImage image(right - left, bottom - top, QImage::Format_RGB32);
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const unsigned long pixel = XGetPixel(pixels, column, row);
            image.setPixel(column, row,
                           qRgb(channel(pixel, pixels->red_mask),
                                channel(pixel, pixels->green_mask),
                                channel(pixel, pixels->blue_mask)));
        }
    // Frees both the structure and the pixel data that XGetImage allocated; the QImage holds its
    // own copy by now.
    XDestroyImage(pixels);
    return image;
}

// The root position of a point given in the window's own coordinates.
std::optional<std::pair<int, int>> rootPoint(const Connection& x, const std::string& title,
                                             int windowX, int windowY);

// The whole window, frame included, or a part of it given in the window's own coordinates.
int screenshot(const Connection& x, const std::string& title, const char* path,
               std::optional<Area> part) {
    // Reads what is on the screen, so another window lying over this one appears in the picture.
    // The window is not raised first.
    const auto window = findTopLevel(x, title);
    const auto geometry = window ? outerGeometry(x, *window) : std::nullopt;
    if (!geometry) {
        std::fprintf(stderr, "xwin: no window \"%s\"\n", title.c_str());
        return kFailed;
    }
    // Read from the root: it holds the frame too, and children of any depth come out right.
    Area area{geometry->x, geometry->y, static_cast<int>(geometry->width),
              static_cast<int>(geometry->height)};
    // A part is measured from the window's own corner, not from the frame's, so its origin has to
    // be translated to the root instead of being added to the outer position.
    if (part) {
        const auto origin = rootPoint(x, title, part->x, part->y);
        if (!origin)
            return kFailed;
        area = Area{origin->first, origin->second, part->width, part->height};
    }
    const QImage image = grabRoot(x, area);
    if (image.isNull()) {
        std::fprintf(stderr, "xwin: cannot read the pixels of \"%s\"\n", title.c_str());
        return kFailed;
    }
    // The format is named explicitly, so the file is a PNG whatever its suffix. The path is in the
    // local 8-bit encoding, as it came from the command line.
    if (!image.save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "xwin: cannot write %s\n", path);
        return kFailed;
    }
    return kDone;
}

// Compares two pictures pixel by pixel and prints the count and the bounding box of the
// differences. Pictures that differ still give kDone; the caller has to read the output, as
// kFailed stands for unreadable files or unequal sizes.
int differ(const std::string& first, const std::string& second, const std::vector<Area>& ignored) {
    const QImage a(QString::fromLocal8Bit(first.c_str()));
    const QImage b(QString::fromLocal8Bit(second.c_str()));
    if (a.isNull() || b.isNull()) {
        std::fprintf(stderr, "xwin: cannot read %s\n", (a.isNull() ? first : second).c_str());
        return kFailed;
    }
    if (a.size() != b.size()) {
        std::fprintf(stderr, "xwin: %s is %dx%d, %s is %dx%d\n", first.c_str(), a.width(),
                     a.height(), second.c_str(), b.width(), b.height());
        return kFailed;
    }
    long count = 0;
    // The box starts inside out, so the first differing pixel sets all four sides. Differences at
    // (3,5) and (7,5) leave left 3, right 7 and top and bottom 5, printed as "2 in 3,5 5x1".
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int row = 0; row < a.height(); ++row)
        for (int column = 0; column < a.width(); ++column) {
            // The right and bottom edges are exclusive: an area with x 10 and width 5 covers
            // columns 10 to 14. An area of zero or negative size covers nothing, and areas may
            // overlap or reach past the picture.
            const bool skipped = std::any_of(ignored.begin(), ignored.end(), [&](const Area& area) {
                return column >= area.x && column < area.x + area.width && row >= area.y &&
                       row < area.y + area.height;
            });
            if (skipped || a.pixel(column, row) == b.pixel(column, row))
                continue;
            ++count;
            left = std::min(left, column);
            top = std::min(top, row);
            right = std::max(right, column);
            bottom = std::max(bottom, row);
        }
    if (count == 0)
        std::printf("0\n");
    else
        std::printf("%ld in %d,%d %dx%d\n", count, left, top, right - left + 1, bottom - top + 1);
    return kDone;
}

using Clock = std::chrono::steady_clock;

// The cast is needed because the sum with a duration in double would have another time point type
// than the clock's own. The steady clock keeps a change of the system time from shortening or
// stretching a wait.
Clock::time_point deadlineIn(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits for at least the wanted number, so more windows also satisfy it. A wanted number of 0 or
// less is met at the first look, without any waiting.
int waitCount(const Connection& x, const std::string& title, int wanted, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    while (countShown(x, title) < wanted) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: fewer than %d windows \"%s\" within %g s\n", wanted,
                         title.c_str(), timeoutSeconds);
            return kFailed;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return kDone;
}

// Done only when no viewable window within the search depth has the title; if two share it, both
// have to go. A hidden window counts as gone, and so does one that was never there.
int waitGone(const Connection& x, const std::string& title, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    while (countShown(x, title) > 0) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: \"%s\" still shown after %g s\n", title.c_str(),
                         timeoutSeconds);
            return kFailed;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return kDone;
}

// Watches the outer geometry until it has stayed equal for kSettledFor. Since that time has to
// pass first, a timeout shorter than it normally ends in failure even for a window that does not
// move.
int waitSettled(const Connection& x, const std::string& title, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    std::optional<Geometry> last;
    auto since = Clock::now();
    for (;;) {
        const auto window = findTopLevel(x, title);
        const auto geometry = window ? outerGeometry(x, *window) : std::nullopt;
        // Two missing geometries do not count as the same, so an absent window keeps restarting
        // the clock and can never settle. The id is compared too: a new window with the same title
        // and place starts over.
        const auto same = [](const std::optional<Geometry>& a, const std::optional<Geometry>& b) {
            return a && b && a->id == b->id && a->x == b->x && a->y == b->y &&
                   a->width == b->width && a->height == b->height;
        };
        if (!same(geometry, last)) {
            last = geometry;
            since = Clock::now();
        } else if (Clock::now() - since >= kSettledFor) {
            return kDone;
        }
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: \"%s\" did not settle within %g s\n", title.c_str(),
                         timeoutSeconds);
            return kFailed;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Climbs from the focused window towards the root and reports whether the given window lies on
// that path.
bool holdsFocus(const Connection& x, Window window) {
    Window focus = 0;
    int revert = 0;
    // The answer may also be None (0) or PointerRoot, which are no real windows; the loop below
    // must not ask for their parents.
    XGetInputFocus(x.display(), &focus, &revert);
    // The focus may lie on a child of the top-level window.
    while (focus != 0 && focus != PointerRoot && focus != x.root()) {
        if (focus == window)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x.display(), focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

// The window is looked up on each pass, so the focus is compared with whatever is topmost under
// that title at that moment.
int waitFocused(const Connection& x, const std::string& title, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    for (;;) {
        if (const auto window = findTopLevel(x, title); window && holdsFocus(x, *window))
            return kDone;
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: \"%s\" has no keyboard focus within %g s\n", title.c_str(),
                         timeoutSeconds);
            return kFailed;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Popups (a drop-down list's list, a menu) are shown past the window manager, with no title.
int shownPopups(const Connection& x) {
    // Only direct children of the root are examined, as a window that bypasses the window manager
    // is not put into a frame. Each viewable one with override_redirect counts, whichever program
    // it belongs to.
    XSync(x.display(), False);
    int count = 0;
    for (const Window child : childrenOf(x, x.root())) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x.display(), child, &attributes) &&
            attributes.map_state == IsViewable && attributes.override_redirect)
            ++count;
    }
    return count;
}

// One loop serves both directions: it runs while "some popup is shown" differs from what is
// wanted. With shown false and two popups up, true differs from false and it waits on until both
// are gone.
int waitPopup(const Connection& x, bool shown, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    while ((shownPopups(x) > 0) != shown) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: %s within %g s\n",
                         shown ? "no popup shown" : "a popup still shown", timeoutSeconds);
            return kFailed;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return kDone;
}

// Takes pictures of the window's whole outer area and succeeds when they have stayed equal for
// stillMs. Anything that changes there restarts the clock, such as a blinking cursor or another
// window passing over it.
int waitStill(const Connection& x, const std::string& title, double stillMs,
              double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    QImage last;
    auto since = Clock::now();
    for (;;) {
        const auto window = findTopLevel(x, title);
        const auto geometry = window ? outerGeometry(x, *window) : std::nullopt;
        const QImage seen =
            geometry ? grabRoot(x, Area{geometry->x, geometry->y, static_cast<int>(geometry->width),
                                        static_cast<int>(geometry->height)})
                     : QImage();
        // A null picture, from a window that is missing or off the screen, must restart the clock
        // explicitly, because two null images compare equal and would pass as stillness. Even with
        // stillMs 0 at least two equal pictures are needed.
        if (seen.isNull() || seen != last) {
            last = seen;
            since = Clock::now();
        } else if (std::chrono::duration<double, std::milli>(Clock::now() - since).count() >=
                   stillMs) {
            return kDone;
        }
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: \"%s\" did not stay the same for %g ms within %g s\n",
                         title.c_str(), stillMs, timeoutSeconds);
            return kFailed;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Reads the attributes of the titled window itself, without its border, where wait prints the
// outer size. The two differ as soon as there is a frame or a border.
int printSize(const Connection& x, const std::string& title) {
    const auto window = findTopLevel(x, title);
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(x.display(), *window, &attributes)) {
        std::fprintf(stderr, "xwin: no window \"%s\"\n", title.c_str());
        return kFailed;
    }
    std::printf("%d %d\n", attributes.width, attributes.height);
    return kDone;
}

int listWindows(const Connection& x) {
    for (const auto& [id, title] : shownWindows(x))
        std::printf("0x%lx %s\n", id, title.c_str());
    return kDone;
}

// The root position of a point given in the window's own coordinates.
std::optional<std::pair<int, int>> rootPoint(const Connection& x, const std::string& title,
                                             int windowX, int windowY) {
    // Finds the window again on each call, so the result fits its present position. The point is
    // not checked against the window's size: one outside it, or a negative one, is translated just
    // the same.
    const auto window = findTopLevel(x, title);
    if (!window) {
        std::fprintf(stderr, "xwin: no window \"%s\"\n", title.c_str());
        return std::nullopt;
    }
    int rootX = 0, rootY = 0;
    // XTranslateCoordinates wants somewhere to store the child under the point; the value is not
    // used.
    Window child = 0;
    if (!XTranslateCoordinates(x.display(), *window, x.root(), windowX, windowY, &rootX, &rootY,
                               &child))
        return std::nullopt;
    return std::make_pair(rootX, rootY);
}

// Reads a single pixel of the root, so it reports what is visible there, even when another window
// covers the point. A point off the screen makes XGetImage fail, which ends here with a message.
int colourAt(const Connection& x, const std::string& title, int windowX, int windowY) {
    const auto point = rootPoint(x, title, windowX, windowY);
    if (!point)
        return kFailed;
    XImage* pixels =
        XGetImage(x.display(), x.root(), point->first, point->second, 1, 1, AllPlanes, ZPixmap);
    if (!pixels) {
        std::fprintf(stderr, "xwin: cannot read the screen at %d,%d\n", point->first,
                     point->second);
        return kFailed;
    }
    const unsigned long pixel = XGetPixel(pixels, 0, 0);
    std::printf("%d %d %d\n", channel(pixel, pixels->red_mask), channel(pixel, pixels->green_mask),
                channel(pixel, pixels->blue_mask));
    XDestroyImage(pixels);
    return kDone;
}

int waitColour(const Connection& x, const std::string& title, int windowX, int windowY, QRgb wanted,
               double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    // Remembers the last colour read for the message at the timeout. It stays empty when the point
    // could never be read, and the message then leaves that part out.
    std::optional<QRgb> last;
    for (;;) {
        // Looked up each time: the window may move meanwhile.
        if (const auto point = rootPoint(x, title, windowX, windowY)) {
            const QImage seen = grabRoot(x, Area{point->first, point->second, 1, 1});
            if (!seen.isNull()) {
                last = seen.pixel(0, 0);
                // The top byte is alpha and says nothing about the screen, so only the lower 24
                // bits are compared. The match has to be exact, with no tolerance for rounding on
                // displays with fewer bits a channel.
                if ((*last & 0xFFFFFFu) == (wanted & 0xFFFFFFu))
                    return kDone;
            }
        }
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xwin: \"%s\" does not show %d %d %d at %d,%d within %g s",
                         title.c_str(), qRed(wanted), qGreen(wanted), qBlue(wanted), windowX,
                         windowY, timeoutSeconds);
            if (last)
                std::fprintf(stderr, " (but %d %d %d)", qRed(*last), qGreen(*last), qBlue(*last));
            std::fprintf(stderr, "\n");
            return kFailed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Magenta: no control and no test picture shows it.
constexpr QRgb kCoverColour = 0xFFFF00FFu;

// The reverse of channel: scales each 0..255 value down to the mask's width and moves it into
// place. For mask 0xF800, 255 becomes 31 << 11 = 0xF800. It divides but never by the mask, so it
// also works for narrow channels.
unsigned long pixelOf(const Visual* visual, QRgb colour) {
    const auto place = [](int value, unsigned long mask) {
        const unsigned long maximum = mask >> channelShift(mask);
        return (static_cast<unsigned long>(value) * maximum / 255) << channelShift(mask);
    };
    return place(qRed(colour), visual->red_mask) | place(qGreen(colour), visual->green_mask) |
           place(qBlue(colour), visual->blue_mask);
}

// Tests whether a window repaints an area after something covered it: 0 printed means that none of
// the cover's colour is left there. The number is the result and the exit code does not depend on
// it, so the caller has to judge it.
int cover(const Connection& x, const std::string& title, Area part, std::chrono::milliseconds hold,
          std::chrono::milliseconds after) {
    const auto origin = rootPoint(x, title, part.x, part.y);
    if (!origin || part.width <= 0 || part.height <= 0)
        return kFailed;
    Display* display = x.display();
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing or moving the cover, which has to lie exactly over the
    // requested part. The server fills it with the background pixel on mapping, so no drawing code
    // is needed.
    attributes.override_redirect = True;
    attributes.background_pixel =
        pixelOf(DefaultVisual(display, DefaultScreen(display)), kCoverColour);
    const Window window = XCreateWindow(
        display, x.root(), origin->first, origin->second, static_cast<unsigned>(part.width),
        static_cast<unsigned>(part.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    // The XSync calls put the map and the unmap in effect at the server before each sleep starts;
    // without them the requests could sit in Xlib's buffer and the times would be wrong.
    XMapRaised(display, window);
    XSync(display, False);
    std::this_thread::sleep_for(hold);
    XUnmapWindow(display, window);
    XSync(display, False);
    // Gives the uncovered program time to handle its expose events. What the picture still shows
    // after this pause counts as not repainted.
    std::this_thread::sleep_for(after);
    const QImage seen = grabRoot(x, Area{origin->first, origin->second, part.width, part.height});
    XDestroyWindow(display, window);
    XSync(display, False);
    if (seen.isNull())
        return kFailed;
    long left = 0;
    // Both extremes of a channel survive the scaling to a narrower mask and back (0 stays 0, 255
    // becomes 31 and then 255 again), so this colour, made of 0 and 255 only, can be compared
    // exactly at lower depths too.
    for (int row = 0; row < seen.height(); ++row)
        for (int column = 0; column < seen.width(); ++column)
            left += (seen.pixel(column, row) & 0xFFFFFFu) == (kCoverColour & 0xFFFFFFu) ? 1 : 0;
    std::printf("%ld\n", left);
    return kDone;
}

// Moves the pointer for all three actions and adds the button events the action asks for. After
// "press" the button stays down at the server, so a drag is a press, one or more moves and then
// releaseButton.
int pointer(const Connection& x, const std::string& action, const std::string& title, int windowX,
            int windowY) {
    const auto point = rootPoint(x, title, windowX, windowY);
    if (!point)
        return kFailed;
    Display* display = x.display();
    // Screen -1 stands for the screen the pointer is on. The motion is queued before the button
    // events, so the press lands at the new position.
    XTestFakeMotionEvent(display, -1, point->first, point->second, CurrentTime);
    if (action == "click" || action == "press")
        XTestFakeButtonEvent(display, kLeftButton, True, CurrentTime);
    if (action == "click")
        XTestFakeButtonEvent(display, kLeftButton, False, CurrentTime);
    XSync(display, False);
    return kDone;
}

// Declared ahead because turnWheel returns it for a bad direction or count, while the definition
// stands below runCommand.
int usage();

// X reports the wheel as buttons: 4 up, 5 down, 6 left, 7 right.
int turnWheel(const Connection& x, const std::string& title, int windowX, int windowY,
              const std::string& direction, int notches, bool shift) {
    static const std::array<std::pair<const char*, unsigned>, 4> kWheelButtons{
        {{"up", 4}, {"down", 5}, {"left", 6}, {"right", 7}}};
    // The direction is looked up before the pointer moves, so wrong arguments leave the display
    // untouched. A count of 0 is allowed and only moves the pointer there.
    const auto found = std::find_if(kWheelButtons.begin(), kWheelButtons.end(),
                                    [&](const auto& entry) { return direction == entry.first; });
    if (found == kWheelButtons.end() || notches < 0)
        return usage();
    const auto point = rootPoint(x, title, windowX, windowY);
    if (!point)
        return kFailed;
    Display* display = x.display();
    const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeMotionEvent(display, -1, point->first, point->second, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    // One notch is a press and a release of its button, so 3 notches down send six events on
    // button 5. They are queued and go out together at the XSync.
    for (int notch = 0; notch < notches; ++notch) {
        XTestFakeButtonEvent(display, found->second, True, CurrentTime);
        XTestFakeButtonEvent(display, found->second, False, CurrentTime);
    }
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    XSync(display, False);
    return kDone;
}

// Needs no window: the release happens wherever the pointer is, which lets a drag begun by "press"
// end over another window.
int releaseButton(const Connection& x) {
    XTestFakeButtonEvent(x.display(), kLeftButton, False, CurrentTime);
    XSync(x.display(), False);
    return kDone;
}

// Presses the modifiers, taps the key and lets the modifiers go in reverse order. It only queues
// the events; the callers end with XSync. False means that no key of the current layout carries
// the symbol, and then nothing has been sent.
bool sendKey(const Connection& x, KeySym symbol, std::vector<KeySym> modifiers) {
    Display* display = x.display();
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    // A symbol on the shifted level of its key needs Shift.
    if (XkbKeycodeToKeysym(display, code, 0, 0) != symbol &&
        XkbKeycodeToKeysym(display, code, 0, 1) == symbol)
        modifiers.push_back(XK_Shift_L);
    // Keeps the codes actually pressed, including a Shift added above, so that exactly those are
    // released. One left out would stay held for all later input on the display.
    std::vector<KeyCode> held;
    for (const KeySym modifier : modifiers) {
        const KeyCode modifierCode = XKeysymToKeycode(display, modifier);
        XTestFakeKeyEvent(display, modifierCode, True, CurrentTime);
        held.push_back(modifierCode);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    return true;
}

// Splits each argument into modifiers and a key name: "ctrl+shift+a" loses "ctrl", then "shift",
// and leaves "a". The run stops at the first key that fails, with the keys before it already sent.
int pressKeys(const Connection& x, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        std::vector<KeySym> modifiers;
        std::string rest = key;
        for (;;) {
            // A plus sign at the very end does not separate anything, so the loop stops there and
            // leaves it in the key's name.
            const auto plus = rest.find('+');
            if (plus == std::string::npos || plus + 1 == rest.size())
                break;
            const std::string modifier = rest.substr(0, plus);
            if (modifier == "ctrl")
                modifiers.push_back(XK_Control_L);
            else if (modifier == "shift")
                modifiers.push_back(XK_Shift_L);
            else if (modifier == "alt")
                modifiers.push_back(XK_Alt_L);
            else
                break;
            // Reached only after a known modifier. An unknown prefix leaves the loop with the text
            // still whole, so the name lookup fails below and the message quotes the full
            // argument.
            rest = rest.substr(plus + 1);
        }
        const KeySym symbol = XStringToKeysym(rest.c_str());
        if (symbol == NoSymbol || !sendKey(x, symbol, modifiers)) {
            std::fprintf(stderr, "xwin: no key \"%s\"\n", key.c_str());
            return kFailed;
        }
    }
    XSync(x.display(), False);
    return kDone;
}

// Sends the text one key at a time; sendKey adds Shift where the layout needs it, as for "A" on a
// key whose first level is "a". A character that cannot be typed ends the command, but those
// before it have been sent.
int typeText(const Connection& x, const std::string& text) {
    for (const char character : text) {
        // A plain char may be signed; as unsigned, the bytes of a UTF-8 sequence come out above
        // 0x7e and are refused instead of turning negative.
        const auto code = static_cast<unsigned char>(character);
        // Printable ASCII keysyms are the characters' own codes.
        if (code < 0x20 || code > 0x7e || !sendKey(x, code, {})) {
            std::fprintf(stderr, "xwin: cannot type character %u\n", code);
            return kFailed;
        }
    }
    XSync(x.display(), False);
    return kDone;
}

// Parses a time that may have a fraction. The whole argument has to be a number: empty text and
// trailing characters such as in "5s" are refused.
std::optional<double> number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as a negated >= so that a NaN, for which each comparison is false, is refused along
    // with the negative values.
    if (end == text.c_str() || *end != '\0' || !(value >= 0))
        return std::nullopt;
    return value;
}

// Parses a whole decimal number, used for counts, sizes and colour channels as well as positions.
// Negative values pass, so a caller that needs a positive one checks for itself.
std::optional<int> coordinate(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // On overflow strtol returns the largest or smallest long, which the range test refuses too.
    // The limit also keeps sums such as x + width far inside an int.
    if (end == text.c_str() || *end != '\0' || value < -100000 || value > 100000)
        return std::nullopt;
    return static_cast<int>(value);
}

// The drag source's side of XDND, version 5: enter with the one type text/uri-list, a position at
// the point, the drop once the target accepts it, the list handed over when the target asks for
// the selection, and the target's finished message to end it.
constexpr long kXdndVersion = 5;

int dropFiles(const Connection& x, const std::string& title, int windowX, int windowY,
              const std::vector<std::string>& files) {
    // Both are needed: the window's id to address the messages to, and the point in root
    // coordinates, which is what the position message carries.
    const auto target = findTopLevel(x, title);
    const auto point = rootPoint(x, title, windowX, windowY);
    if (!target || !point)
        return kFailed;
    Display* display = x.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, *target, x.atom("XdndAware"), 0, 1, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands over format 32 data as an array of long, hence the cast. The lower of the two
        // versions is used, so a target announcing 3 is spoken to in version 3; 0 remains when the
        // property is missing or of another kind.
        if (type == XA_ATOM && format == 32 && count == 1)
            version = std::min(kXdndVersion, *reinterpret_cast<long*>(data));
        XFree(data);
    }
    if (version < 2) {
        std::fprintf(stderr, "xwin: \"%s\" takes no drops (no XdndAware)\n", title.c_str());
        return kFailed;
    }
    // Each file becomes an absolute, percent-encoded file URL ended by CR LF, so "a b.txt" ends in
    // "a%20b.txt". Relative names count from the current directory; whether a file exists is not
    // checked.
    QByteArray uris;
    for (const std::string& file : files)
        uris += QUrl::fromLocalFile(QDir::current().absoluteFilePath(QString::fromStdString(file)))
                    .toEncoded() +
                "\r\n";

    // This window is never mapped. It exists to own the selection and to be the address for the
    // target's answers. PropertyChangeMask has to be selected before the property is changed, or
    // the wait for that event would not end.
    const Window source = XCreateSimpleWindow(display, x.root(), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, source, PropertyChangeMask);
    // A server time for the selection and the messages: that of a change to our own window.
    XChangeProperty(display, source, x.atom("XWIN_TIME"), XA_STRING, 8, PropModeReplace, nullptr,
                    0);
    XEvent event{};
    XWindowEvent(display, source, PropertyChangeMask, &event);
    const Time time = event.xproperty.time;
    const Atom selection = x.atom("XdndSelection");
    const Atom uriList = x.atom("text/uri-list");
    // Ownership is taken before the target hears of the drag, so it can ask for the data as soon
    // as it gets the first message.
    XSetSelectionOwner(display, selection, source, time);
    // Sends one XDND message straight to the target and flushes, as the loop below may sleep
    // before it sends anything else.
    const auto send = [&](const char* message, std::array<long, 5> values) {
        XClientMessageEvent client{};
        client.type = ClientMessage;
        client.display = display;
        client.window = *target;
        client.message_type = x.atom(message);
        client.format = 32;
        std::copy(values.begin(), values.end(), client.data.l);
        XSendEvent(display, *target, False, NoEventMask, reinterpret_cast<XEvent*>(&client));
        XFlush(display);
    };
    // The version goes into the top byte: 5 << 24 is 0x05000000. The lowest bit stays 0, as the
    // single type fits into the message itself. In the position message x sits above y, so 300,200
    // is packed as 300 * 65536 + 200 = 19661000.
    send("XdndEnter", {long(source), version << 24, long(uriList), 0, 0});
    send("XdndPosition", {long(source), 0, (long(point->first) << 16) | long(point->second),
                          long(time), long(x.atom("XdndActionCopy"))});

    // Stays at failure unless the target's finished message reports success, so a refusal and a
    // timeout both end with kFailed.
    int result = kFailed;
    bool dropped = false, finished = false;
    const auto deadline = deadlineIn(kDefaultTimeoutSeconds);
    while (!finished && Clock::now() < deadline) {
        // XNextEvent blocks while the queue is empty, and the deadline would then never be looked
        // at. So the loop sleeps briefly and asks again until an event is there.
        if (!XPending(display)) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        XNextEvent(display, &event);
        // The target asks for the data with this event, possibly already while it decides on the
        // position, so it is answered at any stage and as often as it comes.
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // None tells the requestor that the request was refused. It is replaced only after the
            // list has been written, so each request gets an answer, also one for a type not
            // offered.
            reply.property = None;
            if (request.selection == selection && request.target == uriList) {
                XChangeProperty(
                    display, request.requestor, request.property, uriList, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris.constData()), int(uris.size()));
                reply.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.window == source) {
            const Atom message = event.xclient.message_type;
            // A target may send more than one status. Once the drop is out, later ones are
            // ignored, so neither a second drop nor a leave follows it.
            if (message == x.atom("XdndStatus") && !dropped) {
                // The lowest bit says whether the target would accept a drop at this point. If
                // not, XdndLeave ends the drag on its side, and the result remains a failure.
                if (!(event.xclient.data.l[1] & 1)) {
                    std::fprintf(stderr, "xwin: \"%s\" refuses the files\n", title.c_str());
                    send("XdndLeave", {long(source), 0, 0, 0, 0});
                    finished = true;
                } else {
                    send("XdndDrop", {long(source), 0, long(time), 0, 0});
                    dropped = true;
                }
            } else if (message == x.atom("XdndFinished")) {
                finished = true;
                if (event.xclient.data.l[1] & 1)
                    result = kDone;
                else
                    std::fprintf(stderr, "xwin: \"%s\" did not take the drop\n", title.c_str());
            }
        }
    }
    if (!finished)
        std::fprintf(stderr, "xwin: no answer to the drag from \"%s\"\n", title.c_str());
    // Destroyed only when the exchange is over, since the target needs it for its selection
    // requests and its answers; the selection loses its owner along with it.
    XDestroyWindow(display, source);
    XSync(display, False);
    return result;
}

int usage();

// Checks the arguments of one command and calls its function. A wrong number of arguments fails
// the test on count, falls through the remaining tests and reaches the usage at the end, as an
// unknown command does.
int runCommand(const Connection& x, const std::vector<std::string>& args) {
    if (args.empty())
        return usage();
    const std::string& command = args[0];
    const std::size_t count = args.size();
    // Reads an optional last argument that would stand at index. For "wait T", count is 2 and
    // equals index 2: the default. For "wait T 5", count is 3 and args[2] is parsed. With one more
    // argument it gives no value, which the callers answer with the usage.
    const auto timeoutAt = [&](std::size_t index) -> std::optional<double> {
        if (count == index)
            return kDefaultTimeoutSeconds;
        if (count == index + 1)
            return number(args[index]);
        return std::nullopt;
    };
    if (command == "wait" || command == "gone" || command == "settle" || command == "focused") {
        // The test on count comes first, since without a title there is no args[1] for the calls
        // below.
        const auto timeout = count >= 2 ? timeoutAt(2) : std::nullopt;
        if (!timeout)
            return usage();
        if (command == "wait")
            return waitFor(x, args[1], *timeout);
        if (command == "gone")
            return waitGone(x, args[1], *timeout);
        if (command == "focused")
            return waitFocused(x, args[1], *timeout);
        return waitSettled(x, args[1], *timeout);
    }
    if (command == "count") {
        const auto wanted = count >= 3 ? coordinate(args[2]) : std::nullopt;
        const auto timeout = count >= 3 ? timeoutAt(3) : std::nullopt;
        if (!wanted || !timeout)
            return usage();
        return waitCount(x, args[1], *wanted, *timeout);
    }
    if (command == "popup" || command == "nopopup") {
        const auto timeout = timeoutAt(1);
        if (!timeout)
            return usage();
        return waitPopup(x, command == "popup", *timeout);
    }
    if (command == "close" && count == 2)
        return closeWindow(x, args[1]);
    if (command == "shot" && (count == 3 || count == 7)) {
        std::optional<Area> part;
        if (count == 7) {
            const auto left = coordinate(args[3]), top = coordinate(args[4]);
            const auto width = coordinate(args[5]), height = coordinate(args[6]);
            if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
                return usage();
            part = Area{*left, *top, *width, *height};
        }
        return screenshot(x, args[1], args[2].c_str(), part);
    }
    // After the two files the numbers have to come in groups of four: a count of 3, 7 or 11
    // passes, while 8 leaves a remainder and ends in the usage.
    if (command == "differ" && count >= 3 && (count - 3) % 4 == 0) {
        std::vector<Area> ignored;
        for (std::size_t index = 3; index < count; index += 4) {
            const auto left = coordinate(args[index]), top = coordinate(args[index + 1]);
            const auto width = coordinate(args[index + 2]);
            const auto height = coordinate(args[index + 3]);
            if (!left || !top || !width || !height)
                return usage();
            ignored.push_back(Area{*left, *top, *width, *height});
        }
        return differ(args[1], args[2], ignored);
    }
    if (command == "cover" && count == 8) {
        const auto left = coordinate(args[2]), top = coordinate(args[3]);
        const auto width = coordinate(args[4]), height = coordinate(args[5]);
        const auto hold = number(args[6]), after = number(args[7]);
        if (!left || !top || !width || !height || !hold || !after)
            return usage();
        // The times are cut to whole milliseconds here, so a hold of 2.7 becomes 2.
        return cover(x, args[1], Area{*left, *top, *width, *height},
                     std::chrono::milliseconds(static_cast<long>(*hold)),
                     std::chrono::milliseconds(static_cast<long>(*after)));
    }
    if (command == "waitcolour" && (count == 7 || count == 8)) {
        const auto left = coordinate(args[2]), top = coordinate(args[3]);
        const auto red = coordinate(args[4]), green = coordinate(args[5]);
        const auto blue = coordinate(args[6]);
        const auto timeout = timeoutAt(7);
        if (!left || !top || !red || !green || !blue || !timeout)
            return usage();
        return waitColour(x, args[1], *left, *top, qRgb(*red, *green, *blue), *timeout);
    }
    if (command == "still" && (count == 3 || count == 4)) {
        const auto milliseconds = number(args[2]);
        const auto timeout = timeoutAt(3);
        if (!milliseconds || !timeout)
            return usage();
        return waitStill(x, args[1], *milliseconds, *timeout);
    }
    if (command == "size" && count == 2)
        return printSize(x, args[1]);
    if (command == "list" && count == 1)
        return listWindows(x);
    if (command == "key" && count >= 2)
        return pressKeys(x, {args.begin() + 1, args.end()});
    if (command == "type" && count == 2)
        return typeText(x, args[1]);
    if ((command == "click" || command == "press" || command == "move" || command == "colour") &&
        count == 4) {
        const auto windowX = coordinate(args[2]);
        const auto windowY = coordinate(args[3]);
        if (!windowX || !windowY)
            return usage();
        if (command == "colour")
            return colourAt(x, args[1], *windowX, *windowY);
        return pointer(x, command, args[1], *windowX, *windowY);
    }
    if (command == "release" && count == 1)
        return releaseButton(x);
    // A seventh argument other than "shift" is refused; that lets count == 7 alone stand for the
    // Shift flag in the call below.
    if (command == "wheel" && (count == 6 || (count == 7 && args[6] == "shift"))) {
        const auto windowX = coordinate(args[2]);
        const auto windowY = coordinate(args[3]);
        const auto notches = coordinate(args[5]);
        if (!windowX || !windowY || !notches)
            return usage();
        return turnWheel(x, args[1], *windowX, *windowY, args[4], *notches, count == 7);
    }
    if (command == "drop" && count >= 5) {
        const auto windowX = coordinate(args[2]);
        const auto windowY = coordinate(args[3]);
        if (!windowX || !windowY)
            return usage();
        return dropFiles(x, args[1], *windowX, *windowY, {args.begin() + 4, args.end()});
    }
    if (command == "sleep" && count == 2) {
        const auto milliseconds = number(args[1]);
        if (!milliseconds)
            return usage();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(*milliseconds));
        return kDone;
    }
    return usage();
}

// Prints the summary to stderr, which keeps it out of output that scripts read, and returns its
// exit code so that callers can write "return usage();".
int usage() {
    std::fprintf(stderr, "usage: xwin wait|gone|focused|settle <title> [timeout-seconds]\n"
                         "       xwin count <title> <n> [timeout-seconds]\n"
                         "       xwin popup|nopopup [timeout-seconds]\n"
                         "       xwin close <title>\n"
                         "       xwin still <title> <milliseconds> [timeout-seconds]\n"
                         "       xwin size <title>\n"
                         "       xwin shot <title> <file.png> [<x> <y> <width> <height>]\n"
                         "       xwin differ <a.png> <b.png> [<x> <y> <width> <height>]...\n"
                         "       xwin cover <title> <x> <y> <width> <height> <hold-ms> "
                         "<after-ms>\n"
                         "       xwin waitcolour <title> <x> <y> <red> <green> <blue> "
                         "[timeout-seconds]\n"
                         "       xwin colour <title> <x> <y>\n"
                         "       xwin list\n"
                         "       xwin key <key>...\n"
                         "       xwin type <text>\n"
                         "       xwin click|press|move <title> <x> <y>\n"
                         "       xwin release\n"
                         "       xwin wheel <title> <x> <y> up|down|left|right <notches> "
                         "[shift]\n"
                         "       xwin drop <title> <x> <y> <file>...\n"
                         "       xwin sleep <milliseconds>\n"
                         "       commands may be chained with \";\" between them\n");
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    // Starts with one empty command to collect into, and each ";" opens another. Running without
    // arguments, or ending with a ";", therefore leaves an empty command, which runCommand answers
    // with the usage after the ones before it have run.
    std::vector<std::vector<std::string>> commands(1);
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], ";") == 0)
            commands.emplace_back();
        else
            commands.back().emplace_back(argv[index]);
    }

    // Titles in COMPOUND_TEXT convert through the locale's character set.
    std::setlocale(LC_ALL, "");
    // Installed before the first lookup, as a window can vanish during any of them.
    XSetErrorHandler(ignoreXError);
    // The display is opened before any command is examined, so a run without one ends with
    // kNoDisplay even for differ, which reads only files, or for wrong arguments.
    const Connection x;
    if (!x.display()) {
        std::fprintf(stderr, "xwin: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return kNoDisplay;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool haveXTest = XTestQueryExtension(x.display(), &eventBase, &errorBase, &major, &minor);
    for (const auto& command : commands) {
        static const std::vector<std::string> needXTest{"key",  "type",    "click", "press",
                                                        "move", "release", "wheel"};
        // Checked per command and not once at the start, so a run on a display without XTest can
        // still wait, take pictures or drop files. The commands before the refused one have been
        // carried out by then. A new command that sends fake input belongs in this list.
        if (!command.empty() && !haveXTest &&
            std::find(needXTest.begin(), needXTest.end(), command[0]) != needXTest.end()) {
            std::fprintf(stderr, "xwin: the display has no XTest extension\n");
            return kFailed;
        }
        if (const int result = runCommand(x, command); result != kDone)
            return result;
    }
    return kDone;
}
