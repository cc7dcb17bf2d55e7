// Times from outside how soon a window program shows a second row in its list: starts the
// command, finds its window on the X server by title, and reads the list's rows back from the
// window's pixels every 2 ms.
//
// Usage: bench_first_row_watch TITLE AREA TIMEOUT_MS COMMAND [ARGUMENT...]
//   AREA  the list as LEFT,TOP,WIDTH,HEIGHT/UNITS, where UNITS spans the window's width
//         (the program's form is 7200 twips wide: 120,720,6975,5820/7200)
// Prints "mapped MS shown MS" in milliseconds from the start ("never" for one that did not come
// within the timeout), then ends the command. Exit 0 when the row was shown, 1 otherwise.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Frame and margin of the list, and how much of a row's start is read: the hop number and first
// time of a hop row, the first words of the header, are there.
constexpr int kInset = 4;
constexpr int kStripWidth = 120;

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Area {
  double left = 0, top = 0, width = 0, height = 0, units = 1;
};

std::optional<Area> ParseArea(const char* text) {
  Area area;
  if (std::sscanf(text, "%lf,%lf,%lf,%lf/%lf", &area.left, &area.top, &area.width, &area.height,
                  &area.units) != 5 ||
      area.units <= 0) {
    return std::nullopt;
  }
  return area;
}

// The viewable top-level window with this title, or 0.
xcb_window_t FindWindow(xcb_connection_t* connection, xcb_window_t root, std::string_view title) {
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (tree == nullptr) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  std::vector<xcb_get_property_cookie_t> names;
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (int i = 0; i < count; ++i) {
    names.push_back(xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME,
                                     XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
    attributes.push_back(xcb_get_window_attributes(connection, children[i]));
  }
  xcb_window_t found = 0;
  for (int i = 0; i < count; ++i) {
    xcb_get_property_reply_t* name = xcb_get_property_reply(connection, names[i], nullptr);
    xcb_get_window_attributes_reply_t* state =
        xcb_get_window_attributes_reply(connection, attributes[i], nullptr);
    if (name != nullptr && state != nullptr && state->map_state == XCB_MAP_STATE_VIEWABLE) {
      const std::string_view value(static_cast<const char*>(xcb_get_property_value(name)),
                                   static_cast<std::size_t>(xcb_get_property_value_length(name)));
      if (value == title) found = children[i];
    }
    std::free(name);
    std::free(state);
  }
  std::free(tree);
  return found;
}

// How many rows of text the strip at the start of the list's upper half shows: bands of pixel
// rows that hold anything but the most common colour. The lower half is left out, where a
// scroll bar may appear.
std::optional<int> CountRows(xcb_connection_t* connection, xcb_window_t window, const Area& area) {
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (geometry == nullptr) return std::nullopt;
  const double scale = geometry->width / area.units;
  std::free(geometry);
  const int left = static_cast<int>(area.left * scale) + kInset;
  const int top = static_cast<int>(area.top * scale) + kInset;
  const int width = std::min(kStripWidth, static_cast<int>(area.width * scale) - 2 * kInset);
  const int height = static_cast<int>(area.height * scale / 2);
  if (width <= 0 || height <= 0) return std::nullopt;

  xcb_get_image_reply_t* image = xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(left),
                    static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr);
  if (image == nullptr) return std::nullopt;
  const std::uint8_t* data = xcb_get_image_data(image);
  const int stride = xcb_get_image_data_length(image) / height;
  if (image->depth < 24 || stride < width * 4) {
    std::free(image);
    return std::nullopt;
  }
  auto pixel = [&](int x, int y) {
    const std::uint8_t* at = data + y * stride + x * 4;
    return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16);
  };
  std::map<std::uint32_t, int> histogram;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) ++histogram[pixel(x, y)];
  }
  std::uint32_t background = 0;
  int most = 0;
  for (const auto& [colour, count] : histogram) {
    if (count > most) background = colour, most = count;
  }
  int rows = 0;
  bool inRow = false;
  for (int y = 0; y < height; ++y) {
    bool ink = false;
    for (int x = 0; x < width && !ink; ++x) ink = pixel(x, y) != background;
    if (ink && !inRow) ++rows;
    inRow = ink;
  }
  std::free(image);
  return rows;
}

std::string Figure(std::optional<double> ms) {
  if (!ms) return "never";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *ms);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Area> area = argc > 4 ? ParseArea(argv[2]) : std::nullopt;
  if (!area) {
    std::fprintf(stderr, "usage: %s TITLE L,T,W,H/UNITS TIMEOUT_MS COMMAND [ARGUMENT...]\n",
                 argv[0]);
    return 2;
  }
  const std::string_view title = argv[1];
  const double timeout = std::atof(argv[3]);

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "cannot reach the X server\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  if (child < 0) return 2;

  std::optional<double> mapped, shown;
  xcb_window_t window = 0;
  bool ended = false;  // the command ended by itself and has been waited for
  while (!shown && !ended && NowMs() - start < timeout) {
    if (window == 0 && (window = FindWindow(connection, root, title)) != 0) {
      mapped = NowMs() - start;
    }
    if (window != 0) {
      if (const auto rows = CountRows(connection, window, *area); rows && *rows >= 2) {
        shown = NowMs() - start;
      }
    }
    ended = waitpid(child, nullptr, WNOHANG) == child;
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  std::printf("mapped %s shown %s\n", Figure(mapped).c_str(), Figure(shown).c_str());
  std::fflush(stdout);
  if (!ended) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  xcb_disconnect(connection);
  return shown ? 0 : 1;
}
