/* For measuring only, never shipped: preloaded into tessellon-render by bench/whole-process, it
 * makes the flush to disk on commit return at once, so the comparison can show what that flush
 * costs. */
int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}
