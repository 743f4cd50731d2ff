#pragma once
// The bed of the parameter controls' tests: the headless editor (manual
// loop, "ui.global-settings") with a 400 x 300 main window at (0, 100) on
// the screen holding the view "ui.main.control" (20, 10, 40, 40), a view
// that is the update handler of its UI parameters (free use) and the parent
// of the controls under test. Its audio side is the registry tree's
// instance (BaseInstance: grouped parameters, groups "Main" and "Side", the
// stepped "steps" of -4..4), joined to the editor's "ui.interface-client"
// by a connector that writes down the requests it sends; the bridges
// "ui.live-bridge" and "ui.steps-bridge" follow "live" and "steps". The
// definitions' shared root is the global shared root meanwhile, so that the
// editor's copies of the descriptions find their converters.
//
// Templates: "ui:ui-param" and "ui:ui-param-controller" as the product's
// data gives them, "ui:update-timer", "ui:value-list-manual".

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Support/HeadlessEditor.h"
#include "Support/ParamInterfaceFixtures.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zel {

class CAudioInterfaceClient;
class CUIParamController;

namespace test {

using Log = std::vector<std::string>;
using AttributeList = std::vector<std::pair<std::string, std::string>>;

// The requests whose text starts with prefix.
Log only(const Log& requests, const std::string& prefix);

// "test:control-view": a view that UI parameters may bind to (free use).
class ControlView : public CView, public CUIParamUpdateHandler {
protected:
  ~ControlView() override = default;
};

class ParamControlFixture {
public:
  ParamControlFixture();
  ~ParamControlFixture();
  ParamControlFixture(const ParamControlFixture&) = delete;
  ParamControlFixture& operator=(const ParamControlFixture&) = delete;

  // Loads data-set elements under parent (the control view when null):
  // every line of the error, empty for success.
  std::string load(const std::string& elements, CObject* parent = nullptr);
  // A UI parameter "name" of the control view on "ui.<bridge>-bridge" in
  // group 0 (more attributes in extra, as XML attribute text).
  CUIParam* addParam(const char* name = "ui-param", const char* bridge = "live", const std::string& extra = "");
  // A controller "ui-param-controller" of the control view from the
  // template, driving "^ui-param", with the attributes over the template's.
  CUIParamController* addController(const AttributeList& attributes = {}, const char* name = "ui-param-controller");
  template <class T>
  T* find(const char* path) const {
    return editor.find<T>((std::string("ui.") + path).c_str());
  }

  // The pointer at window pixels (x, y): the input-device state's and the
  // window system's.
  void move(double x, double y);
  // The requests sent since the last call.
  Log requests();
  // Runs the updates waiting for the client.
  void poll();
  // Normalised component 0 of the element in the group (-1: the own).
  static double value(CUIParam* param, int32_t element = 0, int32_t group = -1);
  static void setValue(CUIParam* param, int32_t element, double normalized, int32_t group = -1);

  BaseInstance base;
  HeadlessEditor editor;
  RecordingClientConnector* connector = nullptr;
  CAudioInterfaceClient* client = nullptr;
  EditorView* root = nullptr;
  ControlView* control = nullptr;
  CWindowRenderer* window = nullptr;

private:
  std::unique_ptr<SharedRootScope> m_shared;
  std::vector<std::vector<uint8_t>> m_loaded; // read in place
};

} // namespace test
} // namespace zel
