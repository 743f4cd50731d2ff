#include "HostDisplay.h"

#include <png.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace host {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return a;
}

xcb_client_message_event_t clientMessage(xcb_window_t about, xcb_atom_t type, std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = about;
  m.type = type;
  size_t i = 0;
  for (const uint32_t d : data)
    if (i < 5) m.data.data32[i++] = d;
  return m;
}

CHostDisplay::CHostDisplay() {
  m_c = xcb_connect(nullptr, nullptr);
  m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

CHostDisplay::~CHostDisplay() { xcb_disconnect(m_c); }

xcb_window_t CHostDisplay::makeParent(int16_t x, int16_t y, uint16_t w, uint16_t h) {
  const xcb_window_t id = xcb_generate_id(m_c);
  const uint32_t values[] = {0x202020, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, m_root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(m_c, id);
  takeErrors();
  return id;
}

std::vector<xcb_window_t> CHostDisplay::children(xcb_window_t window) const {
  std::vector<xcb_window_t> out;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
  if (tree) {
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    out.assign(kids, kids + xcb_query_tree_children_length(tree));
  }
  std::free(tree);
  return out;
}

std::vector<xcb_window_t> CHostDisplay::viewableTopLevels(xcb_window_t except) const {
  std::vector<xcb_window_t> out;
  for (const xcb_window_t w : children(m_root)) {
    if (w == except) continue;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) out.push_back(w);
    std::free(a);
  }
  return out;
}

void CHostDisplay::size(xcb_window_t window, uint16_t& w, uint16_t& h) const {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
  w = g ? g->width : 0;
  h = g ? g->height : 0;
  std::free(g);
}

SScreenshot CHostDisplay::screenshot(xcb_window_t window) const {
  SScreenshot shot;
  uint16_t w = 0, h = 0;
  size(window, w, h);
  if (!w || !h) return shot;
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr);
  if (!reply) return shot;
  // The test display: 24-bit TrueColor in 32-bit little-endian pixels.
  if (size_t(xcb_get_image_data_length(reply)) >= size_t(w) * h * 4) {
    const uint8_t* p = xcb_get_image_data(reply);
    shot.width = w;
    shot.height = h;
    shot.rgb.reserve(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; ++i, p += 4) shot.rgb.insert(shot.rgb.end(), {p[2], p[1], p[0]});
  }
  std::free(reply);
  return shot;
}

std::string CHostDisplay::save(const SScreenshot& shot, const std::string& name) {
  std::error_code ec;
  const std::filesystem::path folder(ZEL_SNAPSHOT_DIR);
  std::filesystem::create_directories(folder, ec);
  const std::string path = (folder / (name + ".png")).string();
  FILE* file = ec || shot.rgb.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!file) return {};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && !setjmp(png_jmpbuf(png));
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, shot.width, shot.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint16_t y = 0; y < shot.height; ++y)
      png_write_row(png, const_cast<png_bytep>(&shot.rgb[size_t(y) * shot.width * 3]));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ok ? path : std::string();
}

void CHostDisplay::movePointer(int16_t x, int16_t y) {
  xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, x, y, 0);
  takeErrors();
}

void CHostDisplay::movePointerBy(int16_t dx, int16_t dy) {
  xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, dx, dy, 0);
  takeErrors();
}

void CHostDisplay::button(uint8_t button, bool down) {
  xcb_test_fake_input(m_c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  takeErrors();
}

bool CHostDisplay::tap(uint32_t keysym) { return key(keysym, true) && key(keysym, false); }

bool CHostDisplay::key(uint32_t keysym, bool down) {
  const xcb_setup_t* setup = xcb_get_setup(m_c);
  const uint8_t first = setup->min_keycode;
  const uint8_t count = uint8_t(setup->max_keycode - first + 1);
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, first, count), nullptr);
  if (!map) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int32_t perKey = map->keysyms_per_keycode;
  const int32_t length = xcb_get_keyboard_mapping_keysyms_length(map);
  uint8_t code = 0;
  for (int32_t i = 0; perKey > 0 && i < length && !code; i += perKey)
    if (syms[i] == keysym) code = uint8_t(first + i / perKey);
  std::free(map);
  if (!code) return false;
  xcb_test_fake_input(m_c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  takeErrors();
  return true;
}

bool CHostDisplay::place(xcb_window_t window, int16_t& x, int16_t& y) const {
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
  x = t ? t->dst_x : 0;
  y = t ? t->dst_y : 0;
  std::free(t);
  return t != nullptr;
}

uint32_t CHostDisplay::serverTime() {
  if (!m_clock) {
    m_clock = xcb_generate_id(m_c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_c, 0, m_clock, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
  }
  // An empty append changes nothing but is stamped with the time.
  xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(m_c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(m_c)) {
    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == m_clock) {
      const uint32_t time = p->time;
      std::free(event);
      return time;
    }
    keep(event);
    std::free(event);
  }
  return 0;
}

void CHostDisplay::keep(const xcb_generic_event_t* event) {
  if (event->response_type == 0) {
    const auto* e = reinterpret_cast<const xcb_generic_error_t*>(event);
    m_errors.push_back("X error " + std::to_string(e->error_code) + " on request " + std::to_string(e->major_code));
  } else if (m_events.size() < 4096) {
    // Kept for a test that asks; bounded for those that never do.
    m_events.push_back(*event);
  }
}

void CHostDisplay::drain() {
  std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
  while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
    keep(event);
    std::free(event);
  }
}

std::vector<std::string> CHostDisplay::takeErrors() {
  drain();
  std::vector<std::string> taken;
  taken.swap(m_errors);
  return taken;
}

std::vector<xcb_generic_event_t> CHostDisplay::takeEvents() {
  drain();
  std::vector<xcb_generic_event_t> taken;
  taken.swap(m_events);
  return taken;
}

} // namespace host
