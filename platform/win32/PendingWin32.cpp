// Interim: keeps the Windows stand-in library non-empty until its units land.
namespace win32_pending {
int Placeholder() { return 0; }
}
