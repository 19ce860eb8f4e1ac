// The dynamic device loader. A driver image is a shared object exporting its device
// descriptor block as NAME_DDB; the loader checks the block, sends the control
// procedure the system messages, and keeps the image loaded while handles are open.
#include "platform/kernel/device_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "machine/low_mapping.h"
#include "platform/kernel/handle_table.h"
#include "platform/vmm/virtual_pc.h"
#include "platform/vmm/vxd.h"

namespace pelmo::kernel {

namespace {

constexpr DWORD kSystemVm = 0x00000001;
constexpr char kDevicePrefix[] = "\\\\.\\";

struct LoadedDriver {
    std::string name;  // "DMAPOOL"
    void* image = nullptr;
    const VxD_Desc_Block* ddb = nullptr;
    PFN_VXD_CONTROL control = nullptr;
    unsigned handles = 0;
    bool deleteOnClose = false;  // some open asked for unloading with the last handle
};

struct Loader {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LoadedDriver>> drivers;
    DeviceLoaderStats stats;
};

Loader& TheLoader() {
    static Loader* loader = new Loader;  // outlives every static destructor that may close a handle
    return *loader;
}

VXD_RESULT Ioctl(const LoadedDriver& d, DWORD code, DWORD in, DWORD in_size, DWORD out,
                 DWORD out_size, DWORD returned, DWORD handle) {
    DIOCPARAMETERS p{};
    p.VMHandle = kSystemVm;
    p.dwIoControlCode = code;
    p.lpvInBuffer = in;
    p.cbInBuffer = in_size;
    p.lpvOutBuffer = out;
    p.cbOutBuffer = out_size;
    p.lpcbBytesReturned = returned;
    p.hDevice = handle;
    p.tagProcess = static_cast<DWORD>(getpid());
    return d.control(W32_DEVICEIOCONTROL, kSystemVm, &p);
}

void Unload(LoadedDriver& d) {
    d.control(SYS_DYNAMIC_DEVICE_EXIT, kSystemVm, nullptr);
    dlclose(d.image);
    d.image = nullptr;
    ++TheLoader().stats.unloads;
}

class DeviceObject final : public KernelObject {
public:
    DeviceObject(std::shared_ptr<LoadedDriver> driver) : driver_(std::move(driver)) {}
    LoadedDriver& Driver() const { return *driver_; }
    void SetHandle(HANDLE h) { handle_ = static_cast<DWORD>(reinterpret_cast<uintptr_t>(h)); }
    DWORD Handle() const { return handle_; }

    BOOL OnClose() override {
        Ioctl(*driver_, static_cast<DWORD>(DIOC_CLOSEHANDLE), 0, 0, 0, 0, 0, handle_);
        Loader& loader = TheLoader();
        std::lock_guard lock(loader.lock);
        if (--driver_->handles == 0 && driver_->deleteOnClose) {
            Unload(*driver_);
            loader.drivers.erase(driver_->name);
        }
        return TRUE;
    }

private:
    std::shared_ptr<LoadedDriver> driver_;
    DWORD handle_ = 0;
};

std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    return std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path));
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Loads and checks NAME.VXD and sends it the dynamic initialisation message.
// Called with the loader lock held.
std::shared_ptr<LoadedDriver> LoadDriver(const std::string& name, const std::string& file,
                                         DWORD& error) {
    if (pelmo::platform::VirtualPc().Faults().driverMissing) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // File names are case-blind on the platform: the name as given, else in capitals.
    std::string path = std::string(DriverFolder()) + "/" + file;
    if (access(path.c_str(), F_OK) != 0) path = std::string(DriverFolder()) + "/" + Upper(file);
    if (access(path.c_str(), F_OK) != 0) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!image) {
        error = ERROR_GEN_FAILURE;  // not an image, or it needs what the system does not offer
        return nullptr;
    }
    auto refuse = [&] {
        dlclose(image);
        error = ERROR_GEN_FAILURE;
        return nullptr;
    };
    auto* ddb = static_cast<const VxD_Desc_Block*>(dlsym(image, (name + "_DDB").c_str()));
    if (!ddb || ddb->DDB_Size != sizeof(VxD_Desc_Block) || ddb->DDB_Prev != DDB_SIGNATURE_PREV)
        return refuse();
    char expected[8];
    std::memset(expected, ' ', sizeof expected);
    std::memcpy(expected, name.data(), name.size());
    if (std::memcmp(ddb->DDB_Name, expected, sizeof expected) != 0) return refuse();
    auto control = reinterpret_cast<PFN_VXD_CONTROL>(VxdFixup(ddb, ddb->DDB_Control_Proc));
    if (!control) return refuse();
    if (control(SYS_DYNAMIC_DEVICE_INIT, kSystemVm, nullptr).carry) return refuse();

    auto driver = std::make_shared<LoadedDriver>();
    driver->name = name;
    driver->image = image;
    driver->ddb = ddb;
    driver->control = control;
    ++TheLoader().stats.loads;
    return driver;
}

// A few pages below 4 GiB holding copies of the caller's buffers: the driver sees
// only 32-bit addresses.
class Bounce {
public:
    Bounce(DWORD in_size, DWORD out_size)
        : in_size_(in_size),
          out_size_(out_size),
          pages_(size_t{in_size} + out_size + 32, machine::LowMapping::Access::ReadWrite) {}
    DWORD In() const { return pages_.address(); }
    DWORD Out() const { return pages_.address() + Align(in_size_); }
    DWORD Count() const { return Out() + Align(out_size_); }
    uint8_t* At(DWORD linear) const { return pages_.data() + (linear - pages_.address()); }

private:
    static DWORD Align(DWORD n) { return (n + 7) & ~7u; }
    DWORD in_size_;
    DWORD out_size_;
    machine::LowMapping pages_;
};

}  // namespace

const char* DriverFolder() {
    static const std::string folder = ProgramFolder();
    return folder.c_str();
}

DeviceLoaderStats GetDeviceLoaderStats() {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.lock);
    return loader.stats;
}

}  // namespace pelmo::kernel

using namespace pelmo::kernel;

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD desired_access, DWORD share_mode,
                          LPSECURITY_ATTRIBUTES security, DWORD creation_disposition, DWORD flags,
                          HANDLE template_file) {
    const size_t prefix = sizeof kDevicePrefix - 1;
    if (!name || std::strncmp(name, kDevicePrefix, prefix) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string file = name + prefix;
    std::string upper = Upper(file);
    // NAME.VXD with an 8-character name at most; nothing that could reach another folder.
    size_t dot = upper.rfind('.');
    if (dot == std::string::npos || upper.substr(dot) != ".VXD" || dot == 0 || dot > 8 ||
        upper.find_first_of("/\\:.") != dot) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string device = upper.substr(0, dot);

    Loader& loader = TheLoader();
    std::shared_ptr<LoadedDriver> driver;
    {
        std::lock_guard lock(loader.lock);
        ++loader.stats.opens;
        loader.stats.lastOpen = {desired_access,       share_mode, security,
                                 creation_disposition, flags,      template_file};
        auto it = loader.drivers.find(device);
        if (it != loader.drivers.end()) {
            driver = it->second;
        } else {
            DWORD error = 0;
            driver = LoadDriver(device, file, error);
            if (!driver) {
                SetLastError(error);
                return INVALID_HANDLE_VALUE;
            }
            loader.drivers[device] = driver;
        }
        ++driver->handles;
        if (flags & FILE_FLAG_DELETE_ON_CLOSE) driver->deleteOnClose = true;
    }

    auto object = std::make_shared<DeviceObject>(driver);
    HANDLE handle = InsertObject(object);
    object->SetHandle(handle);
    // The open request: refused when the driver answers anything but 0.
    if (Ioctl(*driver, DIOC_OPEN, 0, 0, 0, 0, 0, object->Handle()).eax != 0) {
        RemoveObject(handle);
        std::lock_guard lock(loader.lock);
        if (--driver->handles == 0) {
            Unload(*driver);
            loader.drivers.erase(device);
        }
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID in_buffer, DWORD in_size,
                            LPVOID out_buffer, DWORD out_size, LPDWORD bytes_returned,
                            LPOVERLAPPED overlapped) {
    auto object = LookupAs<DeviceObject>(device);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Bounce bounce(in_buffer ? in_size : 0, out_buffer ? out_size : 0);
    if (in_buffer && in_size) std::memcpy(bounce.At(bounce.In()), in_buffer, in_size);
    if (out_buffer && out_size) std::memcpy(bounce.At(bounce.Out()), out_buffer, out_size);
    if (bytes_returned) std::memcpy(bounce.At(bounce.Count()), bytes_returned, sizeof(DWORD));
    {
        Loader& loader = TheLoader();
        std::lock_guard lock(loader.lock);
        ++loader.stats.requests;
        loader.stats.lastRequest = {code,     in_buffer,      in_size,   out_buffer,
                                    out_size, bytes_returned, overlapped};
    }
    VXD_RESULT result = Ioctl(object->Driver(), code, in_buffer ? bounce.In() : 0, in_size,
                              out_buffer ? bounce.Out() : 0, out_size,
                              bytes_returned ? bounce.Count() : 0, object->Handle());
    if (out_buffer && out_size) std::memcpy(out_buffer, bounce.At(bounce.Out()), out_size);
    if (bytes_returned) std::memcpy(bytes_returned, bounce.At(bounce.Count()), sizeof(DWORD));
    if (result.eax != 0) {
        SetLastError(result.eax);
        return FALSE;
    }
    return TRUE;
}
