// Keeps every deliverable a valid library while its subsystems are being built.
