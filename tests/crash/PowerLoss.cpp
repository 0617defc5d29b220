// A power cut inside the process, the way SQLite's own crash tests make one.
//
// Linked into a build of qvrs-cli (qvrs-cli-powerloss), it sits under every
// file change: the engine's, through a file layer wrapped around the
// engine's own, and the program's, through the system calls of
// platform/FileIo.h. It keeps, for every file changed, what a disk holds of
// it after a power cut (its content at its last sync) and the writes made
// since then; and for every folder whose entries changed, the entries its
// last sync made durable. At a chosen point, a sync or a rename, it puts the
// files back as the disk would hold them if the power went there, and ends
// the process at once.
//
//   QVRS_POWER_LOSS=record:LOG          counts the points, one line each in LOG
//   QVRS_POWER_LOSS=cut:N:HOW:LOG       the power goes before point N (the
//                                       point after the last is the end of
//                                       the process); HOW is
//                                         drop  every write not synced is lost whole
//                                         torn  each one reaches the disk up to the
//                                               512-byte boundary in its middle
//
// A log line: "<n> <kind> <commits> <path>", where <commits> counts the
// commits of QVRS.mdb finished before the point (the deletion of its
// journal); the last line is "end <points> <commits>". A cut ends the
// process with status 86 after writing "cut <n>" to the log.
#include "platform/FileIo.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr int kCutStatus = 86;
constexpr qint64 kSector = 512;

using NodeId = int;

// A change made to a file since its last sync.
struct Pending {
    qint64 offset = 0;
    QByteArray bytes;
    qint64 truncateTo = -1;  // a change of size instead of a write
};

// A file (an inode): what the disk keeps of it.
struct Node {
    bool changed = false;  // written since its last sync: `durable` holds its content at that sync
    QByteArray durable;
    std::vector<Pending> pending;
    mode_t mode = 0600;
};

// A folder whose entries changed since its last sync: the entries that sync made durable.
struct Folder {
    std::map<QByteArray, NodeId> durable;
};

enum class Mode { Off, Record, Cut };
enum class How { Drop, Torn };

std::recursive_mutex g_mutex;
Mode g_mode = Mode::Off;
How g_how = How::Drop;
int g_target = 0;
QByteArray g_log;
int g_points = 0;
int g_commits = 0;
bool g_cutting = false;

std::vector<Node> g_nodes;
std::map<std::pair<dev_t, ino_t>, NodeId> g_ids;
std::map<QByteArray, Folder> g_folders;  // only folders changed since their last sync
std::set<QByteArray> g_paths;            // every file path the work touched

// ------------------------------------------------------------------ helpers

void appendToLog(const QByteArray &line)
{
    if (g_log.isEmpty())
        return;
    const int fd = ::open(g_log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray text = line + '\n';
    (void)!::write(fd, text.constData(), size_t(text.size()));
    ::close(fd);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The path with its folder resolved (the file itself may not exist yet).
QByteArray canonical(const char *path)
{
    QByteArray p = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
    const QByteArray folder = folderOf(p);
    char resolved[PATH_MAX];
    if (::realpath(folder.constData(), resolved))
        p = QByteArray(resolved) + '/' + p.mid(folder.size() + 1);
    return p;
}

QByteArray pathOfDescriptor(int fd)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

QByteArray readDescriptor(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    QByteArray out(qsizetype(st.st_size), '\0');
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(done));
        if (n <= 0)
            break;
        done += n;
    }
    out.truncate(done);
    return out;
}

QByteArray readPath(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out = readDescriptor(fd);
    ::close(fd);
    return out;
}

NodeId nodeOf(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return -1;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    const auto it = g_ids.find(key);
    if (it != g_ids.end())
        return it->second;
    g_nodes.push_back(Node{});
    g_nodes.back().mode = st.st_mode & 07777;
    const NodeId id = NodeId(g_nodes.size() - 1);
    g_ids.emplace(key, id);
    return id;
}

NodeId nodeOfPath(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? nodeOf(st) : -1;
}

// The node a path names, when the work has seen it; -1 otherwise (nothing is recorded).
NodeId knownAt(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const auto it = g_ids.find(std::make_pair(st.st_dev, st.st_ino));
    return it == g_ids.end() ? -1 : it->second;
}

NodeId nodeOfDescriptor(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? nodeOf(st) : -1;
}

// The node's last name is going: its number may serve a new file later.
void forgetIdentity(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && st.st_nlink <= 1)
        g_ids.erase(std::make_pair(st.st_dev, st.st_ino));
}

// Before the first change since the node's last sync: what the disk holds of it.
template <typename Reader> void keepDurable(NodeId id, Reader read)
{
    if (id < 0 || g_nodes[size_t(id)].changed)
        return;
    Node &n = g_nodes[size_t(id)];
    n.durable = read();
    n.changed = true;
}

// A file the work creates: nothing of it is on the disk until it is synced.
void created(NodeId id)
{
    if (id < 0)
        return;
    Node &n = g_nodes[size_t(id)];
    n.durable.clear();
    n.pending.clear();
    n.changed = true;
}

// Before the first change of a folder's entries since its last sync.
void keepEntries(const QByteArray &folder)
{
    if (g_folders.count(folder))
        return;
    Folder f;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            // What the disk holds of it now, should it go by means the layer
            // does not see (a lock file removed by the toolkit).
            const NodeId id = nodeOf(st);
            keepDurable(id, [&] { return readPath(folder + '/' + name); });
            f.durable.emplace(name, id);
        }
        ::closedir(d);
    }
    g_folders.emplace(folder, std::move(f));
}

void synced(NodeId id)
{
    if (id < 0)
        return;
    Node &n = g_nodes[size_t(id)];
    n.changed = false;
    n.durable.clear();
    n.pending.clear();
}

// ------------------------------------------------------------------ the cut

// What the disk holds of a changed node after the cut.
QByteArray afterCut(const Node &n)
{
    QByteArray image = n.durable;
    if (g_how == How::Drop)
        return image;
    for (const Pending &p : n.pending) {
        if (p.truncateTo >= 0) {
            image.resize(qsizetype(p.truncateTo), '\0');
            continue;
        }
        const qint64 first = p.offset / kSector;
        const qint64 last = (p.offset + p.bytes.size() - 1) / kSector;
        const qint64 sectors = last - first + 1;
        if (sectors < 2)
            continue;  // a write inside one sector is lost whole
        const qint64 keep = (first + sectors / 2) * kSector - p.offset;
        if (image.size() < p.offset + keep)
            image.resize(qsizetype(p.offset + keep), '\0');
        std::memcpy(image.data() + p.offset, p.bytes.constData(), size_t(keep));
    }
    return image;
}

void writeWhole(const QByteArray &path, const QByteArray &bytes, mode_t mode)
{
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

// Where a node lies now (any of its names), for the nodes that did not change.
std::map<NodeId, QByteArray> currentPlaces()
{
    std::map<NodeId, QByteArray> places;
    auto look = [&](const QByteArray &path) {
        const NodeId id = knownAt(path);
        if (id >= 0)
            places.emplace(id, path);
    };
    for (const auto &[folder, f] : g_folders)
        if (DIR *d = ::opendir(folder.constData())) {
            while (const dirent *e = ::readdir(d))
                look(folder + '/' + e->d_name);
            ::closedir(d);
        }
    for (const QByteArray &p : g_paths)
        look(p);
    return places;
}

[[noreturn]] void cutPower()
{
    g_cutting = true;
    // Everything is read before anything is written: a file put back may be
    // the only name of another one still needed.
    const std::map<NodeId, QByteArray> places = currentPlaces();
    std::map<NodeId, QByteArray> images;
    auto imageOf = [&](NodeId id) -> const QByteArray & {
        auto it = images.find(id);
        if (it == images.end()) {
            const Node &n = g_nodes[size_t(id)];
            const auto place = places.find(id);
            it = images.emplace(id, n.changed ? afterCut(n) : place != places.end() ? readPath(place->second)
                                                                                     : QByteArray())
                     .first;
        }
        return it->second;
    };
    struct Put {
        QByteArray path;
        NodeId node;
    };
    std::vector<Put> puts;
    std::vector<QByteArray> removals;
    std::set<QByteArray> placedByFolder;
    for (const auto &[folder, f] : g_folders) {
        if (DIR *d = ::opendir(folder.constData())) {
            while (const dirent *e = ::readdir(d)) {
                const QByteArray name(e->d_name);
                struct stat st {};
                if (name == "." || name == ".." || ::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
                    || !S_ISREG(st.st_mode))
                    continue;
                if (!f.durable.count(name))
                    removals.push_back(folder + '/' + name);
            }
            ::closedir(d);
        }
        for (const auto &[name, id] : f.durable) {
            const QByteArray path = folder + '/' + name;
            placedByFolder.insert(path);
            const bool same = knownAt(path) == id;
            if (id >= 0 && (g_nodes[size_t(id)].changed || !same)) {
                imageOf(id);
                puts.push_back({path, id});
            }
        }
    }
    // Changed files whose folder did not change keep their names.
    for (const QByteArray &p : g_paths) {
        if (placedByFolder.count(p) || g_folders.count(folderOf(p)))
            continue;
        const NodeId id = knownAt(p);
        if (id >= 0 && g_nodes[size_t(id)].changed) {
            imageOf(id);
            puts.push_back({p, id});
        }
    }
    for (const QByteArray &r : removals)
        ::unlink(r.constData());
    for (const Put &p : puts)
        writeWhole(p.path, images[p.node], g_nodes[size_t(p.node)].mode);
    appendToLog("cut " + QByteArray::number(g_points));
    ::_exit(kCutStatus);
}

// A sync or a rename: counted, and the place of the cut when it is the chosen one.
void point(const char *kind, const QByteArray &path)
{
    if (g_mode == Mode::Off || g_cutting)
        return;
    ++g_points;
    if (g_mode == Mode::Record)
        appendToLog(QByteArray::number(g_points) + ' ' + kind + ' ' + QByteArray::number(g_commits) + ' ' + path);
    if (g_mode == Mode::Cut && g_points == g_target)
        cutPower();
}

void atEnd()
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_mode == Mode::Record)
        appendToLog("end " + QByteArray::number(g_points) + ' ' + QByteArray::number(g_commits));
    if (g_mode == Mode::Cut && g_target == g_points + 1) {
        ++g_points;
        cutPower();
    }
}

void beforeWrite(NodeId id, int fd, qint64 offset, const void *data, size_t size)
{
    if (id < 0)
        return;
    keepDurable(id, [fd] { return readDescriptor(fd); });
    g_nodes[size_t(id)].pending.push_back({offset, QByteArray(static_cast<const char *>(data), qsizetype(size)), -1});
}

// ------------------------------------------------------------------ the program's system calls

qvrs::fileio::SystemCalls g_real;

int watchedOpen(const char *path, int flags, mode_t mode)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const QByteArray p = canonical(path);
    struct stat st {};
    const bool existed = ::stat(p.constData(), &st) == 0;
    if ((flags & O_CREAT) && !existed)
        keepEntries(folderOf(p));
    if ((flags & O_TRUNC) && existed && S_ISREG(st.st_mode)) {
        const NodeId id = nodeOf(st);
        keepDurable(id, [&] { return readPath(p); });
        g_nodes[size_t(id)].pending.push_back({0, {}, 0});
    }
    const int fd = g_real.open(path, flags, mode);
    if (fd >= 0 && !existed && (flags & O_CREAT))
        created(nodeOfDescriptor(fd));
    if (fd >= 0 && !(flags & O_DIRECTORY))
        g_paths.insert(p);
    return fd;
}

ssize_t watchedWrite(int fd, const void *data, size_t size)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    beforeWrite(nodeOfDescriptor(fd), fd, qint64(::lseek(fd, 0, SEEK_CUR)), data, size);
    return g_real.write(fd, data, size);
}

ssize_t watchedPwrite(int fd, const void *data, size_t size, off_t offset)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    beforeWrite(nodeOfDescriptor(fd), fd, qint64(offset), data, size);
    return g_real.pwrite(fd, data, size, offset);
}

int watchedSync(int fd, int (*real)(int))
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return real(fd);
    const QByteArray path = pathOfDescriptor(fd);
    if (S_ISDIR(st.st_mode)) {
        point("folder-sync", path);
        const int rc = real(fd);
        if (rc == 0)
            g_folders.erase(path);
        return rc;
    }
    point("sync", path);
    const int rc = real(fd);
    if (rc == 0)
        synced(nodeOf(st));
    return rc;
}

int watchedFsync(int fd)
{
    return watchedSync(fd, g_real.fsync);
}

int watchedFdatasync(int fd)
{
    return watchedSync(fd, g_real.fdatasync);
}

// A name that goes away: what it names stays on the disk until the folder is synced.
void beforeNameGoes(const QByteArray &path)
{
    const NodeId id = nodeOfPath(path);
    keepDurable(id, [&] { return readPath(path); });
}

int watchedRename(const char *from, const char *to)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const QByteArray f = canonical(from), t = canonical(to);
    point("rename", f + " -> " + t);
    keepEntries(folderOf(f));
    keepEntries(folderOf(t));
    beforeNameGoes(t);
    const NodeId moving = nodeOfPath(f);
    struct stat st {};
    const bool replaces = ::stat(t.constData(), &st) == 0;
    if (replaces && nodeOf(st) != moving)
        forgetIdentity(t);
    const int rc = g_real.rename(from, to);
    if (rc != 0 && replaces)
        nodeOf(st);  // nothing was replaced: the file keeps its identity
    g_paths.insert(t);
    return rc;
}

int watchedLink(const char *from, const char *to)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const QByteArray t = canonical(to);
    keepEntries(folderOf(t));
    g_paths.insert(t);
    return g_real.link(from, to);
}

int watchedUnlink(const char *path)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const QByteArray p = canonical(path);
    keepEntries(folderOf(p));
    beforeNameGoes(p);
    forgetIdentity(p);
    return g_real.unlink(path);
}

// ------------------------------------------------------------------ the engine's file layer

sqlite3_vfs *g_engine = nullptr;
sqlite3_vfs g_layer;

struct alignas(16) LayerFile {
    sqlite3_file base;
    sqlite3_file *real;
    NodeId node;
    bool syncFolder;  // a new journal: its first sync also syncs its folder, as the engine's layer does
    QByteArray *path;
};

LayerFile *self(sqlite3_file *f)
{
    return reinterpret_cast<LayerFile *>(f);
}

QByteArray readEngineFile(sqlite3_file *real)
{
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || size <= 0)
        return {};
    QByteArray out(qsizetype(size), '\0');
    if (real->pMethods->xRead(real, out.data(), int(size), 0) != SQLITE_OK)
        return {};
    return out;
}

int layerClose(sqlite3_file *f)
{
    LayerFile *l = self(f);
    const int rc = l->real->pMethods->xClose(l->real);
    delete l->path;
    l->path = nullptr;
    return rc;
}

int layerRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return self(f)->real->pMethods->xRead(self(f)->real, buffer, amount, offset);
}

int layerWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    LayerFile *l = self(f);
    {
        const std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (l->node >= 0) {
            keepDurable(l->node, [l] { return readEngineFile(l->real); });
            g_nodes[size_t(l->node)].pending.push_back(
                {offset, QByteArray(static_cast<const char *>(data), amount), -1});
        }
    }
    return l->real->pMethods->xWrite(l->real, data, amount, offset);
}

int layerTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    LayerFile *l = self(f);
    {
        const std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (l->node >= 0) {
            keepDurable(l->node, [l] { return readEngineFile(l->real); });
            g_nodes[size_t(l->node)].pending.push_back({0, {}, qint64(size)});
        }
    }
    return l->real->pMethods->xTruncate(l->real, size);
}

int layerSync(sqlite3_file *f, int flags)
{
    LayerFile *l = self(f);
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (l->node >= 0)
        point("sync", *l->path);
    const int rc = l->real->pMethods->xSync(l->real, flags);
    if (rc == SQLITE_OK && l->node >= 0) {
        synced(l->node);
        if (l->syncFolder) {
            g_folders.erase(folderOf(*l->path));
            l->syncFolder = false;
        }
    }
    return rc;
}

int layerFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return self(f)->real->pMethods->xFileSize(self(f)->real, size);
}

int layerLock(sqlite3_file *f, int level)
{
    return self(f)->real->pMethods->xLock(self(f)->real, level);
}

int layerUnlock(sqlite3_file *f, int level)
{
    return self(f)->real->pMethods->xUnlock(self(f)->real, level);
}

int layerCheckReservedLock(sqlite3_file *f, int *out)
{
    return self(f)->real->pMethods->xCheckReservedLock(self(f)->real, out);
}

int layerFileControl(sqlite3_file *f, int op, void *arg)
{
    return self(f)->real->pMethods->xFileControl(self(f)->real, op, arg);
}

int layerSectorSize(sqlite3_file *f)
{
    return self(f)->real->pMethods->xSectorSize(self(f)->real);
}

int layerDeviceCharacteristics(sqlite3_file *f)
{
    return self(f)->real->pMethods->xDeviceCharacteristics(self(f)->real);
}

// Version 1: no shared memory and no mapped reads, so every page the engine
// reads and writes passes here.
const sqlite3_io_methods g_layerMethods = {
    1,          layerClose,   layerRead,        layerWrite,
    layerTruncate, layerSync, layerFileSize,    layerLock,
    layerUnlock, layerCheckReservedLock, layerFileControl, layerSectorSize,
    layerDeviceCharacteristics, nullptr, nullptr, nullptr,
    nullptr,    nullptr,      nullptr};

int layerOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    LayerFile *l = self(file);
    l->base.pMethods = nullptr;
    l->real = reinterpret_cast<sqlite3_file *>(l + 1);
    l->node = -1;
    l->syncFolder = false;
    l->path = nullptr;
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    QByteArray path;
    bool existed = true;
    if (name) {
        path = canonical(name);
        struct stat st {};
        existed = ::stat(path.constData(), &st) == 0;
        if (!existed && (flags & SQLITE_OPEN_CREATE))
            keepEntries(folderOf(path));
    }
    const int rc = g_engine->xOpen(g_engine, name, l->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    l->base.pMethods = &g_layerMethods;
    if (name) {
        l->path = new QByteArray(path);
        l->node = nodeOfPath(path);
        if (!existed)
            created(l->node);
        l->syncFolder = !existed && (flags & SQLITE_OPEN_CREATE)
                        && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_MASTER_JOURNAL | SQLITE_OPEN_WAL));
        g_paths.insert(path);
    }
    return SQLITE_OK;
}

int layerDelete(sqlite3_vfs *, const char *name, int syncFolder)
{
    const std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const QByteArray path = canonical(name);
    keepEntries(folderOf(path));
    beforeNameGoes(path);
    forgetIdentity(path);
    const int rc = g_engine->xDelete(g_engine, name, 0);
    if (rc != SQLITE_OK)
        return rc;
    if (syncFolder) {
        const QByteArray folder = folderOf(path);
        point("folder-sync", folder);
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            if (::fsync(fd) == 0)
                g_folders.erase(folder);
            ::close(fd);
        }
    }
    // The commit is made once the deletion of its journal returns.
    if (path.toLower().endsWith("/qvrs.mdb-journal"))
        ++g_commits;
    return SQLITE_OK;
}

void install()
{
    const char *setting = std::getenv("QVRS_POWER_LOSS");
    if (!setting || !*setting)
        return;
    const QList<QByteArray> parts = QByteArray(setting).split(':');
    if (parts.value(0) == "record" && parts.size() == 2) {
        g_mode = Mode::Record;
        g_log = parts[1];
    } else if (parts.value(0) == "cut" && parts.size() == 4) {
        g_mode = Mode::Cut;
        g_target = parts[1].toInt();
        g_how = parts[2] == "torn" ? How::Torn : How::Drop;
        g_log = parts[3];
    } else {
        static const char text[] = "QVRS_POWER_LOSS: record:LOG or cut:N:drop|torn:LOG\n";
        (void)!::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(64);
    }

    qvrs::fileio::SystemCalls &calls = qvrs::fileio::systemCalls();
    g_real = calls;
    calls.open = watchedOpen;
    calls.write = watchedWrite;
    calls.pwrite = watchedPwrite;
    calls.fsync = watchedFsync;
    calls.fdatasync = watchedFdatasync;
    calls.rename = watchedRename;
    calls.link = watchedLink;
    calls.unlink = watchedUnlink;

    g_engine = sqlite3_vfs_find(nullptr);
    g_layer = *g_engine;
    g_layer.zName = "power-loss";
    g_layer.szOsFile = int(sizeof(LayerFile)) + g_engine->szOsFile;
    g_layer.xOpen = layerOpen;
    g_layer.xDelete = layerDelete;
    sqlite3_vfs_register(&g_layer, 1);
    std::atexit(atEnd);
}

const bool g_installed = (install(), true);

}  // namespace
