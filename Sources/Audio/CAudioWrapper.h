#pragma once
// The format-neutral core of one plug-in instance. A format face (the VST3
// component) derives from it, calls init() on its first initialisation and
// completeStartup() after it, then drives it: set-up, processing switches,
// audio blocks, state and editor size. The wrapper owns the instance's object
// tree (a root holding "plugin", built from the shared data's template),
// builds the two top processes of the graph, keeps the host's channel
// configuration and answers the audio interface base as its data provider.
//
// Threads: construction, init, completeStartup, the state operations and the
// destructor run on the host's [main thread] (the one that creates and
// initialises the instance). processBlock and what it calls run on the
// host's [audio thread], which never waits on a lock another thread may hold
// and allocates nothing from the system after warm-up: parameter locks are
// only tried there, and work whose lock is busy stays pending, in order, for
// the next piece or block. The processing switches run on the thread of the
// host's set-up and processing calls.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "Audio/CAntiDenormalNoise.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioHostParamEvent.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/Processes/CAudioBlockSchedule.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Core/CAppDataListener.h"
#include "Core/CArray.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamLockGuard;
class CAudioParamRegistry;
class CAudioParamWriteBatch;
class CAudioProcessBase;
class CAudioVizCollector;
class CByteBuffer;
class CError;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;
class CTALVOBufferPool;
class CTALVOContext;
struct CAudioParamChangeContext;
struct CAudioProcessLink;
struct CUpdate;

class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
  // Host blocks are cut into pieces of at most this many samples.
  static constexpr int32_t kMaxPiece = 512;

  // [main thread] Seeds the anti-denormal noise from the process-wide
  // instance counter (1 for the first instance of the process).
  CAudioWrapper();
  ~CAudioWrapper() override;
  CAudioWrapper(const CAudioWrapper&) = delete;
  CAudioWrapper& operator=(const CAudioWrapper&) = delete;

  // ---- Initialisation -----------------------------------------------------

  // [main thread] Builds the instance: its tree from the shared data, the
  // seven instance objects, the two top processes and their links, the
  // host-index map. Nothing is undone on failure (the destructor releases
  // what was built); the face reports the error and does not start.
  [[nodiscard]] virtual CError* init();
  // [main thread] After a successful init: data provider, program-change
  // listener, parameter binding, one processing switch on and off, started.
  void completeStartup();
  [[nodiscard]] CError* acquirePluginCode();
  [[nodiscard]] CError* parseVersion();

  bool isStarted() const { return m_started; }
  uint32_t getPluginCode() const { return m_pluginCode; }
  void getVersion(int32_t& major, int32_t& minor, int32_t& build) const;
  const CString& getPluginName() const { return m_pluginName; }
  const CString& getVendorName() const { return m_vendorName; }
  bool hasTail() const { return m_hasTail; }
  double getTailSeconds() const { return m_tailSeconds; }
  bool usesSideChain() const { return m_useSideChain; }
  bool isSymmetricIO() const { return m_symmetricIO; }

  CObject* getInstanceRoot() const { return m_root; }
  CObject* getPlugin() const { return m_plugin; }
  CAudioEnv* getAudioEnv() const { return m_audioEnv; }
  CAudioParamCollector* getCollector() const { return m_collector; }
  CAudioParamRegistry* getRegistry() const { return m_registry; }
  CAudioExtParamList* getExtParamList() const { return m_extParams; }
  CAudioInterfaceBase* getInterfaceBase() const { return m_interfaceBase; }
  CAudioCCTable* getCCTable() const { return m_ccTable; }

  // ---- CAudioInterfaceDataProvider ----------------------------------------
  // [any thread] The counts and the rate are read under the environment lock.
  uint32_t getIntChannelCount() override;
  uint32_t getGroupCount() override;
  uint32_t getInChannelCount() override;
  uint32_t getOutChannelCount() override;
  uint32_t getSideChainChannelCount() override;
  double getSampleRate() override;
  // [any thread] Host edit gestures for the host-exposed parameter bound to
  // (param, group, element), once started.
  void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
  void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
  // [main thread] The host's labels into "in-channel-names", one undo entry.
  void importChannelLabels() override;
  // [any thread] The host index bound to (param, group, element); -1 when none.
  int32_t findHostIndex(const CAudioParam* param, int32_t group, int32_t element) const;

  // ---- CAudioRoutingInfoProvider ------------------------------------------
  // [any thread] updateChannelConfig(false, ...) under the configuration mutex.
  void resetRouting(CAudioParamUndoData* undo, CAudioParamChangeList* changes) override;

  // ---- What the format face supplies --------------------------------------
  // (CAudioExtParamHostBridge::onParamValueChanged stays pure as well.)

  // [any thread] The current program was switched by someone other than the
  // wrapper; update is the registry's record.
  virtual void hostProgramChanged(const CUpdate* update) = 0;
  // [any thread] An edit gesture begins (ends) on a host parameter.
  virtual void hostBeginEdit(int32_t hostIndex) = 0;
  virtual void hostEndEdit(int32_t hostIndex) = 0;
  // [any thread] Asks the host to resize the editor to getEditorSize();
  // true when done. The wrapper's own answer is false. Not from the audio
  // thread: a wrapper may post or lock to reach its editor.
  virtual bool requestHostResize();
  // [audio thread] The environment's latency changed during a block.
  virtual void reportLatencyChange();
  // [audio thread] A host event of type 0: nothing.
  virtual void applyHostEvent(const CAudioHostParamEvent& event);
  // [audio thread] A host event of type 1: the host-exposed parameter at the
  // event's index takes the value, through the never-waiting form, as a
  // write of the batch when one is given; false when its parameter lock was
  // busy (the event stays pending).
  virtual bool applyHostParamEvent(const CAudioHostParamEvent& event, CAudioParamWriteBatch* batch = nullptr);

  // ---- Block processing ---------------------------------------------------

  // [audio thread] The face appends a block's events before processBlock.
  CArray<CAudioHostParamEvent>& getPendingEvents() { return m_events; }
  // [audio thread] One host block of n samples. inputs holds the main input
  // channels then the live side-chain channels (see setSideChainBuffers);
  // per channel one pointer each, interleaved one pointer for all; samples
  // are float or double by the sample format flags. Null pointers read as
  // silence and are skipped on output.
  void processBlock(const void* const* inputs, void* const* outputs, int32_t n);
  // [audio thread]
  void exchangeParams(bool first, int32_t pieceLength);
  void importHostBuffers(const void* const* buffers, int32_t n, int32_t offset, bool interleaved, bool sample64,
                         int32_t firstChannel, int32_t count);
  // Channel k of `count` host channels, samples offset to offset + n, into
  // b (with the anti-denormal noise when it is on).
  void readHostChannel(const void* const* buffers, int32_t k, int32_t count, bool interleaved, bool sample64,
                       double* b, int32_t n, int32_t offset);
  void exportHostBuffers(CModOutput* output, void* const* buffers, int32_t n, int32_t offset);
  // One silent sample through the graph, on the thread of the switches.
  void settleGraph();
  // The processing switch; each does nothing in the state it leads to.
  void startProcessing();
  void stopProcessing();
  // When the channel-change flag is set: clear it, tell the clients, and
  // format the host input link for the current input count.
  void applyChannelCounts();

  // [audio thread or set-up thread] Written by the face before a block,
  // under the environment lock (the getters read them under it).
  void setChannelCounts(int32_t inputs, int32_t outputs, int32_t sideChain);
  // [main thread] The main busses' channel counts as the host arranged them:
  // what the clients are told until a block brings the host's buffers, so
  // that an editor opened before processing shows the track's channels.
  // The audio side's own counts are not changed by it.
  void setLayoutChannelCounts(int32_t inputs, int32_t outputs);
  void setSideChainBuffers(const void* const* buffers) { m_sideChainBuffers = buffers; }
  struct SampleFormat {
    bool in64 = false, inInterleaved = false;
    bool out64 = false, outInterleaved = false;
    bool sc64 = false, scInterleaved = false;
  };
  void setSampleFormat(const SampleFormat& format);

  // ---- Channel configuration ----------------------------------------------

  // The face fills the label lists under the configuration mutex and sets
  // the host-layout-known flag.
  std::recursive_mutex& getConfigMutex() { return m_configMutex; }
  CStringArray& getInputLabels() { return m_inputLabels; }
  CStringArray& getSideChainLabels() { return m_sideChainLabels; }
  void setHostLayoutKnown(bool known) { m_hostLayoutKnown = known; }
  // [main thread, or audio thread after a change of channel counts] Keeps
  // the routing parameters in step with the host's layout while they hold
  // the default pattern. On the audio thread (tryOnly) busy parameter locks
  // leave the update pending for the next block; false then.
  bool updateChannelConfig(bool force, CAudioParamUndoData* undo, CAudioParamChangeList* changes, bool tryOnly = false);

  // ---- Host state, oversampling, latency, window size ---------------------

  // [set-up thread] False, nothing changed, for a rate not finite and above 0.
  bool setSampleRate(double rate);
  // [set-up thread] The waiting forms.
  void setOfflineMode(bool offline);
  void setHostTempo(double tempo);
  void setHostRecording(bool recording);
  // [audio thread] The never-waiting forms for the process call: a write
  // whose parameter lock is busy stays pending (the latest value wins) for
  // retryPendingWrites. The offline switch's oversampling mode uses the
  // settings the last waiting updateOversampling read.
  void trySetOfflineMode(bool offline);
  void trySetHostTempo(double tempo);
  // [audio thread] At the start of every block: retries, with try-locks
  // only, the host-state writes and the channel configuration that found a
  // lock busy before.
  void retryPendingWrites();
  // [any thread]
  void setHostTrackName(const CString& name);
  void acknowledgeLatency();
  void updateOversampling(bool offline);
  int32_t getOversamplingMode() const { return m_oversamplingMode; }
  static constexpr double kMinUIScale = 0.5;
  static constexpr double kMaxUIScale = 4.0;
  // The local store's "ui-scale" bounded to kMinUIScale..kMaxUIScale; 1.0
  // when it is no number. The editor's size and its windows both use it.
  static double readUIScale();
  void updateEditorSize();
  // [main thread] A "ui-scale" stored in the local store (the scale
  // selector's choice): the editor size at the new scale, and, once started
  // and when the size changed, the host asked for it.
  void onUIScaleStored();
  void onWinSizeParamChanged();
  void setWindowSizeFromHost(int32_t width, int32_t height);
  bool getMinWindowSize(int32_t& width, int32_t& height) const;
  void getEditorSize(int32_t& width, int32_t& height) const;
  double getUIScale() const { return m_uiScale; }
  // The project's "use-window-resizing".
  bool usesWindowResizing() const { return m_useWindowResizing; }

private:
  // One parameter write of the host state that the audio thread may leave
  // pending: [audio thread] while processing, else the set-up thread.
  enum HostSlot : int32_t { kSlotOversampling, kSlotOffline, kSlotLatency, kSlotBpm, kSlotRec, kSlotCount };
  struct PendingWrite {
    std::atomic<bool> pending{false};
    std::atomic<double> value{0.0};
  };
  CAudioParam* slotParam(HostSlot slot) const;
  // Writes group 0, element 0 of the slot's parameter: tryOnly never waits
  // and leaves a busy write pending; otherwise waits and drops what was
  // pending for the slot.
  void writeHostValue(HostSlot slot, double value, bool tryOnly);
  void applyOfflineMode(bool offline, bool tryOnly);
  void applyHostTempo(double tempo, bool tryOnly);
  // The oversampling mode for the offline flag; readSettings reads the
  // stores (else the values the last read kept).
  void applyOversampling(bool offline, bool readSettings, bool tryOnly);
  // Editor width and height for the scale, by the window-size parameter and
  // the minimum; false without values in the parameter (withoutValues then
  // gives 400 x 300).
  bool computeEditorSize(double scale, int32_t& width, int32_t& height, bool withoutValues);
  // The minimum editor size at the scale; false unless both attributes are
  // at least 1.
  bool getMinWindowSizeAt(double scale, int32_t& width, int32_t& height) const;
  // The main labels, then the side-chain labels (a null slot as empty).
  void collectLabels(CArray<const CString*>& out) const;
  // Step 5 of the configuration: every routing parameter written under its
  // guard (guards in the order updateChannelConfig takes them).
  void writeChannelConfig(int32_t nIn, int32_t nSc, const CAudioParamChangeContext& context,
                          std::optional<CAudioParamLockGuard>* guards);

  PendingWrite m_pendingWrites[kSlotCount];
  std::atomic<bool> m_pendingChannelConfig{false};
  // The settings of the offline oversampling mode, kept by each read.
  std::atomic<int32_t> m_oversamplingLevelSetting{1};
  std::atomic<bool> m_forceAutoOversamplingSetting{false};

public:
  // ---- State ----------------------------------------------------------------

  // [main thread] The current program as one "aprs" block.
  [[nodiscard]] CError* saveState(COutputStream& out);
  [[nodiscard]] CError* loadState(CInputStream& in);
  // [main thread] The current program ("aprs") or the bank ("abnk"), with
  // header 16 zero bytes in front.
  [[nodiscard]] CError* saveChunk(CByteBuffer& out, bool program, bool header);
  [[nodiscard]] CError* loadChunk(const void* data, int64_t size, bool program, bool header);

protected:
  class CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper> {
  public:
    using COwnedUpdateListener::COwnedUpdateListener;
    void onUpdate(const CUpdate* update) override;
  };
  class CWinSizeParamListener : public COwnedUpdateListener<CAudioWrapper> {
  public:
    using COwnedUpdateListener::COwnedUpdateListener;
    void onUpdate(const CUpdate* update) override;
  };
  class CUIScaleListener : public CAppDataListener<CAudioWrapper> {
  public:
    using CAppDataListener::CAppDataListener;
    void onUpdate(const CUpdate* update) override;
  };

  // Instance objects.
  CObject* m_root = nullptr; // owned tree
  CObject* m_project = nullptr;
  CObject* m_plugin = nullptr;
  CAudioExtParamList* m_extParams = nullptr;
  CAudioParamRegistry* m_registry = nullptr;

  uint32_t m_pluginCode = 0;
  int32_t m_intChannelCount = 0;
  int32_t m_groupCount = 0;
  int32_t m_version[3] = {0, 0, 0};
  bool m_hasTail = false;
  double m_tailSeconds = 0.0;
  bool m_useSideChain = false;
  bool m_vizAlwaysActive = false;
  bool m_symmetricIO = false;

  // Host channels: guarded by the environment lock.
  CAudioProcessLink* m_inputLink = nullptr;
  int32_t m_inChannelCount = 0; // main plus live side-chain
  int32_t m_outChannelCount = 0;
  bool m_channelChange = false;
  // The busses' counts the clients hear until the first block's counts.
  int32_t m_layoutInCount = 0;
  int32_t m_layoutOutCount = 0;
  bool m_countsFromBlock = false;
  const void* const* m_sideChainBuffers = nullptr;
  int32_t m_sideChainCount = 0;

  std::recursive_mutex m_configMutex;
  CStringArray m_inputLabels;
  CStringArray m_sideChainLabels;
  bool m_hostLayoutKnown = false;
  std::atomic<bool> m_started{false};

  CArray<CAudioHostParamEvent> m_events;
  int32_t m_eventCursor = 0;
  int32_t m_blockPosition = 0;

  CAudioEnv* m_audioEnv = nullptr;
  CAudioInterfaceBase* m_interfaceBase = nullptr;
  CTALVOContext* m_context = nullptr; // owned
  CAudioProcessEnv m_processEnv;
  CAudioParamCollector* m_collector = nullptr;
  CAudioVizCollector* m_vizCollector = nullptr;
  CTALVOBufferPool* m_pool = nullptr;

  CString m_pluginName;
  CString m_vendorName;
  CString m_mainName{"plugin.modMain"};
  CAudioProcessBase* m_main = nullptr; // owned
  CString m_outputName{"plugin.modOutput"};
  CAudioProcessBase* m_output = nullptr; // owned
  CModOutput* m_outputModule = nullptr;
  CAudioCCTable* m_ccTable = nullptr;
  // Parameter to (element << 8 | group) to host index; built by init, read
  // only afterwards.
  CTreeMap<const CAudioParam*, CTreeMap<int32_t, int32_t>> m_hostIndexMap;

  SampleFormat m_format;
  std::atomic<bool> m_latencyAcknowledged{false};
  int32_t m_rtOversampling = 0;
  int32_t m_oversamplingMode = 0;
  double m_hostTempo = 0.0;
  bool m_hostRecording = false;
  bool m_useHostTempo = false;
  bool m_useHostRecording = false;
  bool m_offline = false;

  CAudioParam* m_hostOversamplingParam = nullptr;
  CAudioParam* m_hostOfflineParam = nullptr;
  CAudioParam* m_hostLatencyParam = nullptr;
  CAudioParam* m_hostBpmParam = nullptr;
  CAudioParam* m_hostRecParam = nullptr;
  CAudioParam* m_hostTrackNameParam = nullptr;
  CAudioParam* m_bypassParam = nullptr;

  CAudioParam* m_winSizeParam = nullptr;
  double m_uiScale = 1.0;
  int32_t m_editorWidth = 0;
  int32_t m_editorHeight = 0;
  bool m_useWindowResizing = false;

  bool m_useRouting = false;
  // Set once the host's layout reached the routing parameters: by the audio
  // thread before it takes the configuration mutex, read under it elsewhere.
  std::atomic<bool> m_routingConfigured{false};
  bool m_useMidSide = false;

  CAntiDenormalNoise m_noise;
  // This instance's number in the process (1 for the first); the noise seed.
  uint64_t m_instanceNumber = 0;
  bool m_useDenorm = false;

  CAudioParam* m_inChannelNamesParam = nullptr;
  CAudioParam* m_groupNamesParam = nullptr;
  CAudioParam* m_inRoutingParam = nullptr;
  CAudioParam* m_groupingParam = nullptr;
  CAudioParam* m_outRoutingParam = nullptr;
  CAudioParam* m_msPairsParam = nullptr;
  CAudioParam* m_sideChainParam = nullptr;
  CAudioParam* m_sideChainMuteParam = nullptr;

  CWinSizeParamListener* m_winSizeListener = nullptr; // owned
  CProgramChangeListener m_programListener{this};
  CUIScaleListener m_uiScaleListener{this};

private:
  // Block processing. Host events whose parameter lock was busy are held
  // at the front of m_events, in order, at most one a host index (a later
  // due event of the same index takes the held one's place with its value);
  // they are retried at every piece and carried into the next block. The
  // writes due at one position are one write batch (a recorded block's
  // pieces share one, its changes handed over piece by piece).
  void beginBlockEvents(int32_t n);
  bool eventsDue() const;
  bool applyDueEvents();
  bool applyDueEvents(CAudioParamWriteBatch& batch);
  void endBlockEvents();
  // The piece's host input, on the link, as the current piece.
  void importPiece(const void* const* inputs, int32_t n, int32_t offset);
  // A block with events inside it: cuts it into its pieces as the piece
  // loop would (due writes at each, the first piece's exchange), keeping
  // each later piece's change queue in m_schedule; whether the graph can
  // run once for it into m_scheduleFits. False, with nothing done, when the
  // loop serves as well or the schedule cannot hold the block.
  bool recordPieces(int32_t n);
  // The block in pieces cut at its events and at kMaxPiece samples, each
  // after its due writes and their exchange.
  void processPieceLoop(const void* const* inputs, void* const* outputs, int32_t n);
  // Runs the recorded pieces: the graph once for the block when they fit,
  // else piece by piece with each piece's queue.
  void processRecordedPieces(const void* const* inputs, void* const* outputs, int32_t n);
  // The whole block's host input on the link, read piece by piece in the
  // order the piece loop reads it (the noise is drawn in that order).
  void importBlock(const void* const* inputs, int32_t n);
  // Clock += samples / sample rate.
  void advanceClock(int32_t samples);
  // [audio thread] For tests: called after every piece with its place in
  // the block, its length and whether the changes were exchanged before it.
  virtual void onPieceProcessed(int32_t offset, int32_t length, bool exchanged);

  CArray<CAudioHostParamEvent> m_eventScratch; // the sort's second array
  // The counting sort's start of each offset, for blocks up to this long.
  static constexpr int32_t kMaxCountedOffsets = 4096;
  int32_t m_offsetStarts[kMaxCountedOffsets + 2] = {};
  int32_t m_heldEvents = 0;    // held at the front of m_events
  int32_t m_carriedEvents = 0; // held over from the last block
  CAudioBlockSchedule m_schedule;
  bool m_pieceExchanged[CAudioBlockSchedule::kMaxPieces] = {};
  bool m_scheduleFits = false;
};

} // namespace zel
