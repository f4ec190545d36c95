// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. The net layer is built: nothing is left here.
