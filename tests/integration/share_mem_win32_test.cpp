// Tests of the shared memory channel on Windows: owner-only Global\ objects, a second process joining, the empty ring.
#include "ocr/share_mem.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/ocr_channel.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/temp_folder.h"
#include "support/win32_security.h"

using namespace norvex;

namespace fs = std::filesystem;

namespace {

using win32_security::AccessList;

// Each test process gets channel objects of its own.
nxstring TestChannel() { return L"NXTEST_" + std::to_wstring(GetCurrentProcessId()); }

nxstring GlobalName(ChannelObject object) { return L"Global\\" + ChannelObjectName(object); }

// The access list of an open kernel object.
AccessList ObjectAccessList(HANDLE object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList list;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                        nullptr, &descriptor) == ERROR_SUCCESS) {
        list = win32_security::ReadAccessList(descriptor);
        LocalFree(descriptor);
    }
    return list;
}

class ShareMemWin32Only : public ::testing::Test {
protected:
    void SetUp() override { SetChannelNameForTesting(TestChannel()); }
    void TearDown() override { SetChannelNameForTesting(nxstring()); }
    TempFolder temp_;
};

TEST_F(ShareMemWin32Only, ObjectsAreCreatedForTheOwnerSystemAndAdministratorsOnly) {
    CShareMem channel;
    ASSERT_EQ(channel.Open(), 1);
    struct Case {
        ChannelObject object;
        ACCESS_MASK all_access;
    };
    for (const Case& c : {Case{ChannelObject::Event, EVENT_ALL_ACCESS}, Case{ChannelObject::Mutex, MUTEX_ALL_ACCESS},
                          Case{ChannelObject::Mapping, FILE_MAP_ALL_ACCESS}}) {
        SCOPED_TRACE(static_cast<int>(c.object));
        const nxstring name = GlobalName(c.object);
        HANDLE object = c.object == ChannelObject::Event   ? OpenEventW(READ_CONTROL, FALSE, name.c_str())
                        : c.object == ChannelObject::Mutex ? OpenMutexW(READ_CONTROL, FALSE, name.c_str())
                                                           : OpenFileMappingW(READ_CONTROL, FALSE, name.c_str());
        ASSERT_NE(object, nullptr) << GetLastError();
        const AccessList list = ObjectAccessList(object);
        CloseHandle(object);
        EXPECT_EQ(list.trustees, win32_security::OwnerOnlyTrustees());  // no entry for Everyone
        EXPECT_EQ(list.masks, std::vector<ACCESS_MASK>(3, c.all_access));
    }
}

TEST_F(ShareMemWin32Only, SecondProcessJoinsAndTakesTheMessage) {
    CShareMem channel;
    ASSERT_EQ(channel.Open(), 1);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, GlobalName(ChannelObject::Mapping).c_str());
    ASSERT_NE(mapping, nullptr);
    const uint32_t* header = static_cast<const uint32_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 16));
    ASSERT_NE(header, nullptr);
    // The creator's empty ring: read offset, write offset, capacity, used.
    EXPECT_EQ((std::vector<uint32_t>(header, header + 4)), (std::vector<uint32_t>{0, 0, 0x100000, 0}));

    const std::string payload = "C:\\scan\\picture.bmp";
    ASSERT_EQ(channel.Lock(), 1);
    ASSERT_EQ(channel.Write(payload.data(), static_cast<uint32_t>(payload.size())), 1);
    channel.Unlock();

    // The child opens the existing objects by name, takes the message out under
    // the mutex and signals the event, as the OCR companion does.
    const nxstring self = platform::ExecutablePath();
    const nxstring child = self.substr(0, self.rfind(L'\\') + 1) + L"nx_win32_child.exe";
    const nxstring out = temp_.text() + L"\\taken.bin";
    platform::ChildOutcome outcome;
    ASSERT_EQ(platform::RunSupervised({child, L"reader", TestChannel(), out}, 60000, outcome), 0);
    EXPECT_EQ(outcome.end, platform::ChildEnd::Exited);

    std::ifstream in(fs::path(out), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), payload);
    const uint32_t message = 8 + static_cast<uint32_t>(payload.size());
    EXPECT_EQ((std::vector<uint32_t>(header, header + 4)),
              (std::vector<uint32_t>{message, message, 0x100000, 0}));
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, GlobalName(ChannelObject::Event).c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // signalled once by the reader
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // auto-reset
    CloseHandle(event);
    UnmapViewOfFile(header);
    CloseHandle(mapping);
}

TEST_F(ShareMemWin32Only, ReaderFindsNothingToJoinOnceTheLastHolderClosed) {
    {
        CShareMem channel;
        ASSERT_EQ(channel.Open(), 1);
    }
    // The objects went with their last handle: nobody can join them any more.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, GlobalName(ChannelObject::Mutex).c_str()), nullptr);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, GlobalName(ChannelObject::Mapping).c_str()), nullptr);
}

}  // namespace
