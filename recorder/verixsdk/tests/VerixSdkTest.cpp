// The SDK control on the simulated driver: construction and settings, the DeviceID parse, persistence, Start and
// Stop, the timer's NewData and over-runs, the data requests and frames, outputs, and simulation.
#include "recorder/verixsdk/tests/VerixSdkScene.h"

#include "platform/ole/Stream.h"
#include "platform/services/Libraries.h"
#include "platform/services/Random.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"

#include <algorithm>

namespace {

using namespace verixsdk::testing;
using verixsdk::CVerixSdkCtrl;

// The separator goes in front of a line only once something has been collected, so there is none
// at either end.
std::string joined(const std::vector<std::string>& lines, const char* sep = ", ") {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : sep) + l;
  return s;
}

// The calls a Start makes after the open, on the default device at 1000/s and one channel.
constexpr const char* kStartCalls =
    "vd_close(), vd_get_data_mode(), vd_set_data_mode(0), vd_open(0), vd_info(214), vd_mode(0, 0, 0, 0, 0), "
    "vd_burst_rate(64), vd_buffer_alloc(0, 65500), vd_list_length(1, 0), vd_inlist(1: 0 0 0 0 0 0 1 249), "
    "vd_status_reset(), vd_start_scan()";

// ---- Construction, settings, DeviceID ------------------------------------------------------------------------

TEST_F(VerixSdkTest, ConstructionEmptiesTheLogThenLogsTheVersion) {
  // Written before make() because it is the constructor that empties the log; the settings file
  // has to be in place by then too, since it gives the Debug level.
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("VerixSDK.log"), "old lines\r\n"), 0u);
  settings("Debug=1\r\n");
  make();
  const auto lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(joined({lines[0], lines[1], lines[2]}), "Constructor, WinVerEx.dwMajorVersion 6, WinVerEx.dwMinorVersion 1");
  EXPECT_FALSE(log_has("old lines"));
}

TEST_F(VerixSdkTest, WithoutDebugTheLogIsThereAndEmpty) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("VerixSDK.log"), "old lines\r\n"), 0u);
  make();
  call("Start");
  // The fallback text would show if the file had been deleted; the test wants it present with no
  // content, even after a Start.
  EXPECT_EQ(fm::read_whole_file(fm::map_path("VerixSDK.log")).value_or("<missing>"), "");
}

TEST_F(VerixSdkTest, SerialDeviceIds) {
  // The low digit of the identifier is the port number, which also picks the library: COM3 gives
  // vd103nt.dll, COM4 vd104nt.dll. In the first case the upper half is 0x12C0, the rate 4800 that
  // is filled in when the text gives none; in the last it is 0x2580, the 9600 that was given.
  struct Case {
    const char* id;
    const char* driver;
    const char* serial_line;
    const char* more_line;
  } cases[] = {
      {"COM3 110", "vd103nt.dll", "Serial ID= 0X12C00A03 vd103nt.dll", "COM3 110 4800"},
      {"COM4 101", "vd104nt.dll", "Serial ID= 0XFFFF0104 vd104nt.dll", "MinBurstCount 4096"},
      {"COM3 140 9600 2 5", "vd103nt.dll", "Serial ID= 0X2296403 vd103nt.dll", "Address 2 5"},
      {"COM3 120", "vd103nt.dll", "Serial ID= 0X96003103 vd103nt.dll", "MinBurstCount 8"},
      // A port name too short to hold a number names port 0.
      {"CO 110 9600", "vd100nt.dll", "Serial ID= 0X25800A00 vd100nt.dll", "CO 110 9600"},
  };
  settings("Debug=1\r\n");
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Putting the identifier only derives the library name here: vd104nt.dll and vd100nt.dll are
    // not installed by the fixture, and nothing is started.
    put("DeviceID", fm::Variant(c.id));
    EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), c.driver);
    EXPECT_TRUE(log_has(c.serial_line)) << joined(log_lines(), "\n");
    EXPECT_TRUE(log_has(c.more_line));
    // The property returns the text as it was put, without the rate filled in for the first case.
    EXPECT_EQ(get("DeviceID").to_text().value_or(""), c.id);
  }
}

// A number of two characters or fewer opens by identifier; a longer word alone is a network name.
TEST_F(VerixSdkTest, NumberAndNetworkDeviceIds) {
  // "ab" is short enough to count as a number but has no digits, so it opens identifier 0.
  struct Case {
    const char* id;
    const char* open;
  } cases[] = {{"5", "vd_open(1, 5)"}, {"ab", "vd_open(1, 0)"}, {"myhost", "vd_open(2, \"myhost\")"}};
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    put("DeviceDriver", fm::Variant("VD9SIM.DLL"));
    put("DeviceID", fm::Variant(c.id));
    // Cleared after the puts, so the search below sees the calls of this Start and nothing
    // earlier.
    clear();
    call("Start");
    const auto calls = vdsim::call_log();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.open), calls.end()) << vdsim::call_log_text();
    call("Stop");
  }
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "vd9sim.dll");
}

TEST_F(VerixSdkTest, SettingsFileNamesDriverAndDevice) {
  // Written before make(), since the control takes its driver and device from the file when it is
  // made. The name is put into lower case just as a put of DeviceDriver would do.
  settings("DLLName=VD9SIM.DLL\r\nDeviceID=7\r\n");
  make();
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "vd9sim.dll");
  EXPECT_EQ(get("DeviceID").to_text().value_or(""), "7");
  call("Start");
  EXPECT_NE(vdsim::call_log_text().find("vd_open(1, 7)"), std::string::npos);
}

TEST_F(VerixSdkTest, PutsThatAreRefusedOrCut) {
  make();
  // Longer than the 255 entries checked below, so the list has to be cut.
  std::vector<SHORT> inputs(300);
  for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i] = static_cast<SHORT>(1000 + i);
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(255)));
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(0)));
  // Both 255 and 0 are refused and the count keeps its initial 1. The puts still return S_OK,
  // which the put helper checks, so a caller learns of a refusal only by reading back.
  EXPECT_EQ(get_long("ADChannelCount"), 1);
  call("ADChannelList", {short_array(inputs)});
  const auto& table = ctrl().channel_table();
  EXPECT_EQ(table[0].input, 1000);
  EXPECT_EQ(table[254].input, 1254);
  put("DeviceDriver", fm::Variant("ABCDEFGHIJKLMNOPQRSTUV.DLL"));
  // Cut to 16 characters and put into lower case; the extension is lost with the rest.
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "abcdefghijklmnop");
  put("BurstCounter", fm::Variant(10));  // MinBurstCount is 1 until a device says otherwise
  EXPECT_EQ(get_long("BurstCounter"), 10);
  put("BurstCounter", fm::Variant(40000));
  // The refused 40000 leaves the earlier 10 in place.
  EXPECT_EQ(get_long("BurstCounter"), 10);
  put("SampleRate", fm::Variant(500.0));  // clears the priority: the counters read 0 again
  EXPECT_EQ(get_long("BurstCounter"), 0);
  EXPECT_EQ(get_long("ADCounter"), 0);
  EXPECT_EQ(get("InfoSerial").to_text().value_or(""), "00000000");
  EXPECT_EQ(get_long("AvailableData"), 0);
  EXPECT_EQ(get_long("DigitalInput"), 0);  // the library was named "abcdefghijklmnop": no connection

  // Every put marks the control modified, also one it refuses.
  for (const char* name : {"ADChannelCount", "TrigLevel", "EventPoint", "MaxBurstRate"}) {
    SCOPED_TRACE(name);
    // Cleared in each round, so the flag seen afterwards was set by this one put.
    scene->box.clear_modified("Block1");
    put(name, fm::Variant(static_cast<SHORT>(0)));
    EXPECT_TRUE(scene->box.modified("Block1"));
  }
}

// Lists take I2, I4 (low 16 bits) and R8 (truncated); other types and bad shapes change nothing.
TEST_F(VerixSdkTest, ChannelListsTypesAndShapes) {
  settings("Debug=1\r\n");
  make();
  // Builds a one-dimensional list of the given element type. A type other than the three handled
  // here leaves its elements as created.
  auto vector_of = [](VARTYPE vt, std::vector<double> values) {
    fm::SafeArray a = fm::SafeArray::create_vector(vt, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (vt == VT_I4) a.elements<LONG>()[i] = static_cast<LONG>(values[i]);
      if (vt == VT_R8) a.elements<double>()[i] = values[i];
      if (vt == VT_R4) a.elements<float>()[i] = static_cast<float>(values[i]);
    }
    return fm::Variant(std::move(a));
  };
  // 0x10002 does not fit 16 bits; its low half is 2, which is the gain expected below.
  call("ADGainList", {vector_of(VT_I4, {0x10002, 3})});
  // Truncation goes toward zero: 1.9 becomes 1 and -0.5 becomes 0.
  call("ADDiffList", {vector_of(VT_R8, {1.9, -0.5})});
  call("ADMethodList", {vector_of(VT_R4, {4, 4})});
  call("ADCounterList", {vector_of(VT_I4, {9})});
  call("ADChannelList", {fm::Variant(5)});
  // Three dimensions of two elements: the element type is accepted elsewhere, so it is the shape
  // that is refused.
  fm::SafeArray cube = fm::SafeArray::create(VT_I2, {{2, 0}, {2, 0}, {2, 0}});
  call("ADChannelList", {fm::Variant(std::move(cube))});
  const auto& t = ctrl().channel_table();
  EXPECT_EQ(t[0].gain, 2);
  EXPECT_EQ(t[1].gain, 3);
  EXPECT_EQ(t[0].differential, 1);
  EXPECT_EQ(t[1].differential, 0);
  EXPECT_EQ(t[0].method, 0);
  EXPECT_EQ(t[0].averaging, 0);
  EXPECT_EQ(t[0].input, 0);
  EXPECT_TRUE(log_has("[0]= 2"));
  // The log shows the value as the caller gave it, before it is truncated to 1 for the table.
  EXPECT_TRUE(log_has("[0]= 1.900000"));
  // 8196 is 0x2004, VT_ARRAY combined with VT_R4.
  EXPECT_TRUE(log_has("Error: Method.vt invalid type 8196"));
  EXPECT_TRUE(log_has("Invalid Type:  3"));
  EXPECT_TRUE(log_has("Invalid Dimension 3"));

  call("ADCounterList", {short_array({7, 8})});
  EXPECT_EQ(t[1].averaging, 8);
  // ADCounter reads the first entry of the list; the second channel's own value is found in the
  // table.
  EXPECT_EQ(get_long("ADCounter"), 7);  // the list gives the counters priority
}

// ---- Persistence ------------------------------------------------------------------------------------------------

std::vector<BYTE> stored_settings(SHORT mode, SHORT channel, SHORT hysteresis) {
  // Writes the settings by hand in the layout the control loads. Order and width of the writes are
  // the format: one field moved or resized would shift all that follow. Mode, channel and
  // hysteresis are separate words here, although the control keeps them in one.
  auto stream = fm::ole::MemoryStream::create();
  fm::ole::StreamWriter w(stream.get());
  w.write_ulong(0x00010000);
  w.write_long(423);
  w.write_long(423);
  w.write_short(3);         // ADChannelCount
  w.write_double(250.0);    // SampleRate
  w.write_double(0);        // MaxSampleRate
  w.write_long(100);        // EventPoint
  w.write_short(mode);
  w.write_short(channel);
  w.write_short(hysteresis);
  for (USHORT v : {100, 20, 10, 1}) w.write_u16(v);  // level, post, pre, slope
  return stream->bytes();
}

TEST_F(VerixSdkTest, StreamMergesTheTriggerWordAndSavesItBackInOrder) {
  const auto bytes = stored_settings(1, 2, 5);
  auto stream = fm::ole::MemoryStream::create(bytes);
  scene = std::make_unique<Scene>();
  // Takes the scene's own control out of the container, so that the loaded one is alone in it; it
  // is put back at the end to leave the scene as it was made.
  scene->box.remove("Block1");
  auto loaded = fm::make_object<CVerixSdkCtrl>();
  ASSERT_NE(scene->box.add_from_stream(loaded.get(), "Loaded", stream.get()), nullptr);
  // Channel 2 goes into bits 8 and up, hysteresis 5 into bits 4 to 7 and mode 1 into the lowest
  // bits: 0x200 + 0x50 + 0x1 = 0x251.
  EXPECT_EQ(loaded->trigger_word(), 0x0251);
  auto saved = fm::ole::MemoryStream::create();
  ASSERT_EQ(loaded->Save(saved.get(), TRUE), S_OK);
  // Saving must split the merged word into its three fields again, or the bytes would differ from
  // those loaded.
  EXPECT_EQ(saved->bytes(), bytes);
  scene->box.remove("Loaded");
  scene->box.add(scene->block.get(), "Block1");
}

// Debug 2: a box with an empty caption for every log line, and nothing but the version exchanged.
TEST_F(VerixSdkTest, DebugTwoShowsEveryLineAndLoadsNothing) {
  settings("Debug=2\r\n");
  std::vector<std::string> boxes;
  // Takes only message boxes without a caption, which is how the log's own boxes look, and
  // declines others. It writes to the local list, so it must be unset before the test ends.
  fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    if (r.kind != "MessageBox" || !r.caption.empty()) return false;
    boxes.push_back(r.text);
    a.button = IDOK;
    return true;
  });
  auto stream = fm::ole::MemoryStream::create(stored_settings(1, 2, 5));
  fm::testing::TestContainer box;
  auto loaded = fm::make_object<CVerixSdkCtrl>();
  ASSERT_NE(box.add_from_stream(loaded.get(), "Loaded", stream.get()), nullptr);
  // The stream holds 3 channels and a trigger of 0x251, yet the control keeps its initial values 0
  // and 1.
  EXPECT_EQ(loaded->trigger_word(), 0);
  SHORT count = 0;
  loaded->get_ADChannelCount(&count);
  EXPECT_EQ(count, 1);
  box.remove("Loaded");
  // The control goes while the handler is still set, so a line logged on its way out is answered
  // and collected too.
  loaded = nullptr;
  fm::dialog_set_handler(nullptr);
  EXPECT_EQ(joined(boxes, "\n"), joined(log_lines(), "\n"));
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "Constructor");
}

// ---- Start and Stop ---------------------------------------------------------------------------------------------

TEST_F(VerixSdkTest, StartOpensWritesTheSetUpAndScans) {
  make();
  call("Start");
  EXPECT_EQ(joined(vdsim::call_log()), kStartCalls);
  EXPECT_EQ(get("SampleRate").to_r8().value_or(0), 1000.0);
  EXPECT_EQ(get_long("BurstCounter"), 64);
  // The 16 MHz clock divided by the burst counter 64 and by 249 + 1 gives 1000 samples a second;
  // the counter holds the divisor less one.
  EXPECT_EQ(get_long("ADCounter"), 249);
  EXPECT_EQ(get_long("InfoBoardID"), 230);
  EXPECT_EQ(get("InfoSerial").to_text().value_or(""), "00012345");
  EXPECT_EQ(get("InfoPGL").to_bool().value_or(false), true);
  EXPECT_EQ(get_long("InfoRev"), 3);
  EXPECT_EQ(trace(), "");

  clear();
  call("Stop");
  // Both buffers are given back, although Start asked for one allocation call.
  EXPECT_EQ(joined(vdsim::call_log()),
            "vd_stop_scan(), vd_status_reset(), vd_buffer_free(0), vd_buffer_free(1)");
  // Every Start opens the device again.
  clear();
  call("Start");
  EXPECT_EQ(joined(vdsim::call_log()), kStartCalls);
}

// The control's own lines of a Start, in order, with the model rules' lines between them.
TEST_F(VerixSdkTest, StartLogsEachStep) {
  settings("Debug=1\r\n");
  make();
  // 1003 asks for channel 3 as unipolar and -1 for a digital channel, as the log lines and the two
  // list entries below show.
  std::vector<SHORT> inputs = {1003, -1};
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(2)));
  call("ADChannelList", {short_array(inputs)});
  call("Start");
  const std::vector<std::string> want = {
      "Start", "Link2DLL", "vd2s32.dll", "ChangeBoard", "VD_CLOSE", "iWSASTARTUP= 1", "VD_OPEN", "VD_OPEN returns 0",
      "VD_OPEN ok, entering VD_INFO", "VD_INFO", "DeviceName 230", "Starting GetBCInfo", "GetBCInfo:  64 124",
      "VD_MODE", "VD_BURST_RATE 64", "VD_BUFFER_ALLOC", "VD_LIST_LENGTH", "Unipolar 0 1003", "Digital Channel 1",
      "AverageCounter 124", "Next: VD_START_SCAN"};
  const auto lines = log_lines();
  std::size_t at = 0;
  // Skips lines that are not wanted, so other lines may stand between the steps, but the steps
  // themselves must come in this order.
  for (const auto& w : want) {
    while (at < lines.size() && lines[at] != w) ++at;
    ASSERT_LT(at, lines.size()) << "missing in order: " << w << "\n" << joined(lines, "\n");
  }
  // Two channels at 1000/s need 2000 samples a second: 16000000 / 64 / 125, hence the counter 124
  // in both entries where one channel had 249.
  EXPECT_NE(vdsim::call_log_text().find("vd_inlist(2: 3 0 0 1 0 0 1 124, 8 1 0 0 0 0 1 124)"), std::string::npos)
      << vdsim::call_log_text();
}

// The data requests are logged for the first 40 calls after a Start, then once more as ".....".
TEST_F(VerixSdkTest, OnlyTheFirstFortyRequestsAreLogged) {
  settings("Debug=1\r\n");
  make();
  call("Start");
  // Calls 1 to 40 are logged by name, the 41st as the dots, and the last four leave nothing.
  for (int i = 0; i < 45; ++i) call("GetData");
  const auto lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GetData"), 40);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "....."), 1);
  call("Stop");
  call("GetData");
  const auto after = log_lines();
  // After Stop a request is logged by name again, which makes 41.
  EXPECT_EQ(std::count(after.begin(), after.end(), "GetData"), 41);
}

TEST_F(VerixSdkTest, StartFailures) {
  // Start first asks for 65500 samples and, if refused, for half, 32750. A limit of 40000 lets the
  // second request through, so 8001 is reported but the scan runs; 20000 refuses both, which adds
  // 8000 and leaves the device idle.
  struct Case {
    const char* name;
    int open_result;
    int buffer_limit;
    const char* events;
    long last_error;
    bool scanning;
    const char* second_alloc;
  } cases[] = {
      {"open refused", 21, 0, "ControlError(21)", 21, false, nullptr},
      {"first allocation refused", 0, 40000, "ControlError(8001)", 8001, true, "vd_buffer_alloc(0, 32750)"},
      {"both allocations refused", 0, 20000, "ControlError(8001), ControlError(8000)", 8000, false,
       "vd_buffer_alloc(0, 32750)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The simulator's settings outlive a control, so each case starts from a clean state before
    // its own are put in.
    vdsim::reset();
    vdsim::Settings s;
    s.open_result = c.open_result;
    s.buffer_limit = c.buffer_limit;
    device(s);
    make();
    call("Start");
    EXPECT_EQ(trace(), c.events);
    EXPECT_EQ(get_long("LastErrorCode"), c.last_error);
    EXPECT_EQ(vdsim::stored().scanning, c.scanning);
    if (c.second_alloc) {
      EXPECT_NE(vdsim::call_log_text().find(c.second_alloc), std::string::npos);
    }
    // The control is dropped before the next round resets the simulator under it.
    scene.reset();
  }
}

// An open failure leaves the control stopped: GetData refuses.
TEST_F(VerixSdkTest, AnOpenFailureStopsTheControl) {
  make();
  // This Start succeeds, so the refusal of GetData below comes from the second, failed one and not
  // from a control that was never started.
  call("Start");
  vdsim::Settings s;
  s.open_result = 21;
  device(s);
  clear();
  call("Start");
  call("GetData");
  EXPECT_EQ(trace(), "ControlError(21), ControlError(10020)");
}

TEST_F(VerixSdkTest, AMissingLibraryIsReportedAtBindingAndAtStart) {
  make();
  // The put binds the library at once and reports the first -1. Start binds again and reports the
  // second, the name having become "Invalid Driver" by then.
  put("DeviceDriver", fm::Variant("nosuch.dll"));
  call("Start");
  EXPECT_EQ(trace(), "ControlError(-1), ControlError(-1)");
  EXPECT_EQ(get("DeviceDriver").to_text().value_or(""), "Invalid Driver");
  EXPECT_EQ(get_long("LastErrorCode"), -1);
}

TEST_F(VerixSdkTest, TriggerSetUpAndItsNewData) {
  make();
  put("TrigMode", fm::Variant(1));
  put("TrigHysteresisIdx", fm::Variant(5));
  put("TrigScnChnIdx", fm::Variant(static_cast<SHORT>(2)));
  put("TrigLevel", fm::Variant(static_cast<SHORT>(100)));
  put("TrigSlope", fm::Variant(1));
  put("TrigPreLength", fm::Variant(static_cast<SHORT>(10)));
  put("TrigPostLength", fm::Variant(static_cast<SHORT>(20)));
  call("Start");
  // 593 is 0x251: scan channel 2, hysteresis 5 and mode 1 in one word. Level, slope, pre-length
  // and post-length follow in that order.
  EXPECT_NE(vdsim::call_log_text().find("vd_mode(593, 100, 1, 10, 20)"), std::string::npos);
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(10)");  // any count from 1 up (effective event point 1)
}

// The fixed-rate model: no trigger set-up, a data mode from HiRes and CheckGap, one buffer.
TEST_F(VerixSdkTest, FixedRateModel) {
  vdsim::Settings s;
  s.model = 220;
  s.clock = 976.5625;
  device(s);
  settings("HiRes=1\r\nCheckGap=1\r\n");
  make();
  // Asks for a trigger on purpose: Start must drop it for this model, and TrigMode reads 0
  // afterwards.
  put("TrigMode", fm::Variant(1));
  call("Start");
  const std::string calls = joined(vdsim::call_log());
  EXPECT_EQ(calls.find("vd_mode("), std::string::npos) << calls;
  // 3 is both settings together, one bit each. The position is kept because the mode must be
  // written before the burst rate.
  const auto mode_at = calls.find("vd_set_data_mode(3)");
  ASSERT_NE(mode_at, std::string::npos);
  EXPECT_LT(mode_at, calls.find("vd_burst_rate("));
  EXPECT_EQ(get_long("TrigMode"), 0);
  clear();
  call("Stop");
  // Only buffer 0 is given back; the other models free buffer 1 as well.
  EXPECT_EQ(joined(vdsim::call_log()), "vd_stop_scan(), vd_status_reset(), vd_buffer_free(0)");
}

// ---- NewData, GetData and over-runs -----------------------------------------------------------------------------

TEST_F(VerixSdkTest, NewDataAtTheEventPointThenOnlyAfterGetData) {
  make();
  // At the default 1000/s with one channel a sample arrives each millisecond, so run times and
  // sample counts are the same number here.
  put("EventPoint", fm::Variant(100));
  call("Start");
  run_ms(90);
  EXPECT_EQ(trace(), "");
  run_ms(10);
  EXPECT_EQ(trace(), "NewData(100)");
  // 200 more samples are waiting, but the first announcement has not been answered by a GetData,
  // so no second one comes.
  run_ms(200);
  EXPECT_EQ(trace(), "NewData(100)");
  const Samples got = samples_of(call("GetData"));
  ASSERT_FALSE(got.empty);
  EXPECT_EQ(got.channels, 1u);
  EXPECT_EQ(got.scans, 300u);
  for (std::size_t i = 0; i < got.values.size(); ++i) {
    // The simulated signal is a triangle of 100 samples: it climbs by 640 from -16000 to 16000 at
    // sample 50, then falls at the same step. Comparing all 300 values shows that none was lost or
    // doubled.
    const int m = static_cast<int>(i % 100);
    const int want = m < 50 ? -16000 + 640 * m : 16000 - 640 * (m - 50);
    ASSERT_EQ(got.values[i], want) << i;
  }
  run_ms(100);
  EXPECT_EQ(trace(), "NewData(100), NewData(100)");
}

TEST_F(VerixSdkTest, EventPointZeroNeverAnnounces) {
  make();
  call("Start");
  run_ms(500);
  EXPECT_EQ(trace(), "");
  // The samples are there; with event point 0 the control just does not announce them.
  EXPECT_FALSE(samples_of(call("GetData")).empty);
}

TEST_F(VerixSdkTest, GetDataBeforeStartAndWholeScans) {
  make();
  EXPECT_EQ(call("GetData").vt, VT_EMPTY);
  EXPECT_EQ(trace(), "ControlError(10020)");
  // The refusal is fired as an event but not kept as the last error.
  EXPECT_EQ(get_long("LastErrorCode"), 0);

  put("ADChannelCount", fm::Variant(static_cast<SHORT>(3)));
  // A third of 1000 for each of three channels makes 1000 samples a second again. Of the 100
  // waiting, 33 scans take 99 and one sample is left over.
  put("SampleRate", fm::Variant(1000.0 / 3));
  call("Start");
  // 100 samples waiting: 33 whole scans.
  fm::clock_advance_us(100'000);
  EXPECT_EQ(get_long("AvailableData"), 100);
  const Samples got = samples_of(call("GetData"));
  EXPECT_EQ(got.channels, 3u);
  EXPECT_EQ(got.scans, 33u);
}

TEST_F(VerixSdkTest, AnnouncedCountsAreWholeScansAndBounded) {
  make();
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(7)));
  put("SampleRate", fm::Variant(8000.0));
  put("EventPoint", fm::Variant(1));
  call("Start");
  // 7 channels at 8000/s make 56000 samples, more than the 32767 an event may announce. The count
  // must be held below that and still be a multiple of 7.
  fm::clock_advance_us(1'000'000);  // 56000 samples waiting
  run_ms(10);
  const std::string t = trace();
  ASSERT_EQ(t.rfind("NewData(", 0), 0u) << t;
  // Skips the eight characters of "NewData("; stoi stops at the closing bracket.
  const int n = std::stoi(t.substr(8));
  EXPECT_GT(n, 30000);
  EXPECT_LE(n, 32767);
  EXPECT_EQ(n % 7, 0);
}

TEST_F(VerixSdkTest, TimerOverRunStopsTheScanOnce) {
  make();
  put("SampleRate", fm::Variant(20000.0));
  put("EventPoint", fm::Variant(1));
  call("Start");
  // The clock jumps without a timer tick in between, so 3.1 s at 20000/s pile up unseen until the
  // loop runs again.
  fm::clock_advance_us(3'100'000);  // 62000 waiting
  clear();
  // Long enough for several ticks, yet one event is expected: the first tick stops the scan and
  // frees the buffers, so later ones find nothing to report.
  run_ms(30);
  EXPECT_EQ(trace(), "OverRun");
  EXPECT_EQ(joined(vdsim::call_log()),
            "vd_status_read(NULL, 0), vd_status_reset(), vd_stop_scan(), vd_status_reset(), vd_buffer_free(0), "
            "vd_buffer_free(1)");
}

TEST_F(VerixSdkTest, GetDataOverRunResetsOnly) {
  make();
  put("SampleRate", fm::Variant(20000.0));
  call("Start");
  // 34000 waiting samples are already too many for GetData. Unlike the timer, it clears the
  // driver's status and leaves the scan running.
  fm::clock_advance_us(1'700'000);  // 34000 waiting
  clear();
  EXPECT_EQ(call("GetData").vt, VT_EMPTY);
  EXPECT_EQ(trace(), "OverRun");
  EXPECT_EQ(joined(vdsim::call_log()), "vd_status_read(NULL, 0), vd_status_reset()");
  EXPECT_TRUE(vdsim::stored().scanning);
}

// GetDataEx takes 60001 waiting samples as an over-run: a status reset, the scan goes on.
TEST_F(VerixSdkTest, GetDataExOverRunResetsOnly) {
  make();
  put("SampleRate", fm::Variant(20000.0));
  call("Start");
  fm::clock_advance_us(3'000'050);  // 60001 waiting
  std::vector<SHORT> words(10);
  clear();
  EXPECT_EQ(call("GetDataEx", {first_element(words), fm::Variant(static_cast<SHORT>(10))}).to_i4().value_or(-1), 0);
  EXPECT_EQ(trace(), "OverRun");
  EXPECT_EQ(joined(vdsim::call_log()), "vd_status_read(NULL, 0), vd_status_reset()");
  EXPECT_TRUE(vdsim::stored().scanning);
}

TEST_F(VerixSdkTest, NegativeEventPointGivesExactlyThatMany) {
  make();
  // The sign selects the exact-count mode and is not kept in the value that reads back.
  put("EventPoint", fm::Variant(-50));
  EXPECT_EQ(get_long("EventPoint"), 50);
  call("Start");
  fm::clock_advance_us(40'000);
  // 40 samples are fewer than the 50 asked for, so GetData returns nothing and leaves them
  // waiting.
  EXPECT_EQ(call("GetData").vt, VT_EMPTY);
  fm::clock_advance_us(80'000);
  const Samples got = samples_of(call("GetData"));
  EXPECT_EQ(got.scans, 50u);
  // 40 + 80 samples less the 50 taken.
  EXPECT_EQ(get_long("AvailableData"), 70);
}

TEST_F(VerixSdkTest, GetDataExReadsIntoTheCallersBuffer) {
  make();
  call("Start");
  fm::clock_advance_us(100'000);
  // Filled with 7, so that a write past the 30 requested samples would show in element 30.
  std::vector<SHORT> words(40, 7);
  EXPECT_EQ(call("GetDataEx", {first_element(words), fm::Variant(static_cast<SHORT>(30))}).to_i4().value_or(-1), 30);
  EXPECT_EQ(words[0], -16000);
  EXPECT_EQ(words[29], -16000 + 29 * 640);
  EXPECT_EQ(words[30], 7);
  // An array shorter than the count reads nothing.
  EXPECT_EQ(call("GetDataEx", {short_array(std::vector<SHORT>(5)), fm::Variant(static_cast<SHORT>(6))}).to_i4().value_or(-1), 0);
  // 100 less the 30 read; the refused call took none.
  EXPECT_EQ(get_long("AvailableData"), 70);
}

// ---- Frames -----------------------------------------------------------------------------------------------------

TEST_F(VerixSdkTest, FramesCopyTheLatestScansWithoutConsuming) {
  make();
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(4)));
  put("SampleRate", fm::Variant(250.0));
  call("Start");
  fm::clock_advance_us(10'000);  // write position 10
  clear();
  // Position 10 is cut to whole scans of 4, which gives 8. Two scans are 8 samples, so the copy
  // starts at 0.
  const Samples frame = samples_of(call("GetDataFrame", {fm::Variant(static_cast<SHORT>(2))}));
  EXPECT_EQ(frame.channels, 4u);
  EXPECT_EQ(frame.scans, 2u);
  std::vector<SHORT> words(6);
  // Here 0 means success and 1 a refusal, unlike GetDataEx, which returns the number of samples
  // read. Six samples back from 8 is the start 2 in the second copy.
  EXPECT_EQ(call("GetDataFrameEx", {first_element(words), fm::Variant(static_cast<SHORT>(6))}).to_i4().value_or(-1), 0);
  EXPECT_EQ(joined(vdsim::call_log()),
            "vd_buffer_size(), vd_buffer_status(0), vd_copy_buffer(0, buf, 8), vd_buffer_size(), "
            "vd_buffer_size(), vd_buffer_status(0), vd_copy_buffer(2, buf, 6)");
  // A caller's array shorter than the count: refused without a copy.
  clear();
  EXPECT_EQ(call("GetDataFrameEx", {short_array(std::vector<SHORT>(5)), fm::Variant(static_cast<SHORT>(6))}).to_i4().value_or(-1), 1);
  EXPECT_EQ(vdsim::call_log_text().find("vd_copy_buffer"), std::string::npos);
  // More than 30000 samples: refused, not stored.
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(1)));
  // With one channel scans and samples are equal, so 30000 is the largest frame allowed and 30001
  // the first refused.
  EXPECT_FALSE(samples_of(call("GetDataFrame", {fm::Variant(static_cast<SHORT>(30000))})).empty);
  EXPECT_EQ(call("GetDataFrame", {fm::Variant(static_cast<SHORT>(30001))}).vt, VT_EMPTY);
  EXPECT_EQ(trace(), "ControlError(10088)");
  EXPECT_EQ(get_long("LastErrorCode"), 0);
}

TEST_F(VerixSdkTest, AFrameStartBelowZeroWrapsByTheRing) {
  make();
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(4)));
  call("Start");
  fm::clock_advance_us(1'000);  // write position 4
  // Asked from the simulator, since the ring's size depends on what Start allocated.
  const int ring = vdsim::stored().ring_size;
  clear();
  // Three scans of 4 are 12 samples; 4 - 12 is -8, so the copy has to start 8 samples before the
  // end of the ring.
  samples_of(call("GetDataFrame", {fm::Variant(static_cast<SHORT>(3))}));
  EXPECT_NE(vdsim::call_log_text().find("vd_copy_buffer(" + std::to_string(ring - 8) + ", buf, 12)"),
            std::string::npos)
      << vdsim::call_log_text();
}

// Without a ring (a Start at rate 0, or a library only bound by DigitalOutput) a frame has nothing to wrap into.
TEST_F(VerixSdkTest, FramesWithoutARingAreRefused) {
  make();
  put("SampleRate", fm::Variant(0.0));
  call("Start");
  EXPECT_EQ(call("GetDataFrame", {fm::Variant(static_cast<SHORT>(2))}).vt, VT_EMPTY);
  std::vector<SHORT> words(4);
  EXPECT_EQ(call("GetDataFrameEx", {first_element(words), fm::Variant(static_cast<SHORT>(4))}).to_i4().value_or(-1), 1);
  EXPECT_EQ(trace(), "ControlError(10088), ControlError(10088)");
  scene.reset();

  vdsim::reset();
  make();
  // Opens the device for the output alone: no buffer is allocated, so the frame request below has
  // no ring.
  put("DigitalOutput", fm::Variant(static_cast<SHORT>(1)));
  EXPECT_EQ(call("GetDataFrameEx", {first_element(words), fm::Variant(static_cast<SHORT>(4))}).to_i4().value_or(-1), 1);
  EXPECT_EQ(trace(), "ControlError(10088)");
}

// ---- Outputs ----------------------------------------------------------------------------------------------------

TEST_F(VerixSdkTest, OutputsConnectLazily) {
  make();
  // The first output opens the device by the same sequence as Start but stops after vd_info, with
  // no buffer and no scan. 0x55 is the 85 in the call.
  put("DigitalOutput", fm::Variant(static_cast<SHORT>(0x55)));
  EXPECT_EQ(joined(vdsim::call_log()),
            "vd_close(), vd_get_data_mode(), vd_set_data_mode(0), vd_open(0), vd_info(214), vd_digout(85)");
  EXPECT_EQ(get_long("DigitalOutput"), 0x55);
  clear();
  vdsim::Settings s;
  s.digital_input = 0x1234;
  device(s);
  EXPECT_EQ(get_long("DigitalInput"), 0x1234);
  EXPECT_EQ(joined(vdsim::call_log()), "vd_digin()");  // already connected
  clear();
  s.analog_out_result = 3;
  device(s);
  call("DAOutput", {fm::Variant(static_cast<SHORT>(100)), fm::Variant(static_cast<SHORT>(1))});
  EXPECT_EQ(joined(vdsim::call_log()), "vd_anout(100, 1)");
  // The driver's own result 3 is not passed on; the control reports and keeps 1.
  EXPECT_EQ(trace(), "ControlError(1)");
  EXPECT_EQ(get_long("LastErrorCode"), 1);
}

// ---- Simulation -------------------------------------------------------------------------------------------------

TEST_F(VerixSdkTest, SimulationLoadsNoLibrary) {
  settings("Simulate=1\r\n");
  // Read before make(), because the constructor seeds the random numbers from this clock and the
  // test repeats the sequence below.
  const auto seed = static_cast<std::uint32_t>(fm::clock_unix_seconds());
  make();
  put("ADChannelCount", fm::Variant(static_cast<SHORT>(2)));
  run_ms(50);
  EXPECT_EQ(trace(), "");
  call("Start");
  run_ms(30);
  // Three ticks of 10 ms, each announcing 100 samples. The device rules do not apply: no event
  // point was put and nothing was fetched between the events.
  EXPECT_EQ(trace(), "NewData(100), NewData(100), NewData(100)");
  EXPECT_EQ(get_long("AvailableData"), 100);

  const Samples got = samples_of(call("GetData"));
  // The first 100 numbers after the construction's seed.
  fm::crt_srand(seed);
  std::vector<SHORT> want(100);
  // Matches only if GetData is the first to draw from the generator, so neither the 50 ms before
  // Start nor the three ticks may use up a number.
  for (SHORT& w : want) w = static_cast<SHORT>(fm::crt_rand() - 16384);
  EXPECT_EQ(got.channels, 2u);
  EXPECT_EQ(got.scans, 50u);
  EXPECT_EQ(got.values, want);

  clear();
  std::vector<SHORT> words(12, 7);
  EXPECT_EQ(call("GetDataFrameEx", {first_element(words), fm::Variant(static_cast<SHORT>(10))}).to_i4().value_or(-1), 0);
  // Ten of the twelve elements were asked for, so the eleventh must keep its 7.
  EXPECT_EQ(words[10], 7);
  EXPECT_FALSE(samples_of(call("GetDataFrame", {fm::Variant(static_cast<SHORT>(5))})).empty);
  EXPECT_EQ(trace(), "");
  call("Stop");
  run_ms(50);
  EXPECT_EQ(trace(), "");
  EXPECT_TRUE(vdsim::call_log().empty());
  // An absolute zero, not a baseline: the whole run, frames included, must not load a library.
  EXPECT_EQ(fm::loaded_library_count(), 0);
}

}  // namespace
