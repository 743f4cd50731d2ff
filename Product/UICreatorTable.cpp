#include "UICreatorTable.h"

#include "UI/CControlArray.h"
#include "UI/CDynListPresets.h"
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CGlobalSettings.h"
#include "UI/CIntervalTimer.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPluginControl.h"
#include "UI/CPresetManager.h"
#include "UI/CStateSwitch.h"
#include "UI/CTextView.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUIParam.h"
#include "UI/CURLOpener.h"
#include "UI/CValueList.h"
#include "UI/CValueListAudio.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CView.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

// Keep the records sorted by tag, one per line; registration refuses a
// duplicate.
const CCreatorRecord g_uiCreatorTable[] = {
    {"font", &CFontObject::create, &CFontObject::registerHandlers},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"ui:button-ab", &CButtonAB::create, &CButtonAB::registerHandlers},
    {"ui:button-base", &CButton::create, &CButton::registerHandlers},
    {"ui:caption", &CCaption::create, &CCaption::registerHandlers},
    {"ui:color-fill", &CColorFill::create, &CView::registerHandlers},
    {"ui:color-picker", &CColorPicker::create, &CColorPicker::registerHandlers},
    {"ui:control-array", &CControlArray::create, &CControlArray::registerHandlers},
    {"ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::registerHandlers},
    {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers},
    {"ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::registerHandlers},
    {"ui:frame-base", &CFrame::create, &CFrame::registerHandlers},
    {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
    {"ui:gradient-base", &CGradientBase::create, &CView::registerHandlers},
    {"ui:history", &CHistory::create, &CHistory::registerHandlers},
    {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
    {"ui:knob", &CKnob::create, &CKnob::registerHandlers},
    {"ui:knob-labels", &CKnobLabels::create, &CKnobLabels::registerHandlers},
    {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::registerHandlers},
    {"ui:mouse-move-notifier", &CMouseMoveNotifier::create, &CView::registerHandlers},
    {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers},
    {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerHandlers},
    {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
    {"ui:picture", &CPicture::create, &CView::registerHandlers},
    {"ui:plugin-control", &CPluginControl::create, &CPluginControl::registerHandlers},
    {"ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers},
    {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::registerHandlers},
    {"ui:readout", &CReadOut::create, &CReadOut::registerHandlers},
    {"ui:readout-alt", &CReadOutAlt::create, &CReadOutAlt::registerHandlers},
    {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::registerHandlers},
    {"ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::registerHandlers},
    {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::registerHandlers},
    {"ui:shadow", &CFrame::create, &CFrame::registerHandlers},
    {"ui:simple-slider", &CSimpleSlider::create, &CSimpleSlider::registerHandlers},
    {"ui:spotlight-base", &CSpotlightBase::create, &CView::registerHandlers},
    {"ui:state-switch", &CStateSwitch::create, &CStateSwitch::registerHandlers},
    {"ui:status-line-controller", &CStatusLineController::create, &CFrame::registerHandlers},
    {"ui:textview", &CTextView::create, &CTextView::registerHandlers},
    {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers},
    {"ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
    {"ui:update-timer-group", &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers},
    {"ui:value-list", &CValueListAudio::create, &CValueListAudio::registerHandlers},
    {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
    {"ui:view", &CView::create, &CView::registerHandlers},
    {"ui:view-color-slot", &CViewColorSlot::create, &CViewColorSlot::registerHandlers},
    {"ui:view-command", &CViewCommand::create, &CViewCommand::registerHandlers},
    {"ui:view-state", &CViewState::create, &CViewState::registerHandlers},
    {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerHandlers},
    {"ui:window-closer", &CWindowCloser::create, &CWindowCloser::registerHandlers},
    {"ui:window-drag", &CWinDrag::create, &CFrame::registerHandlers},
    {"ui:window-opener", &CWindowOpener::create, &CWindowOpener::registerHandlers},
    {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerHandlers},
    {"ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
