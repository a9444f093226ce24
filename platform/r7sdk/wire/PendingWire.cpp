// Interim: keeps the wire library non-empty until the frame codec lands.
namespace r7sdk_wire_pending {
int Placeholder() { return 0; }
}
