package tessel.test;

/** Java failures the bridge must turn into errors, leaving the VM usable. */
public final class Failing {
    private Failing() {}

    public static void fail(String message) {
        inner(message);
    }

    private static void inner(String message) {
        throw new IllegalStateException(message);
    }

    public static boolean failWithoutMessage() {
        throw new UnsupportedOperationException();
    }

    /** Calls the listener, which fails; reports whether the failure came back to Java. */
    public static boolean listenerFailureReachesJava(Types.Sink sink) {
        try {
            sink.onText("fail");
            return false;
        } catch (RuntimeException expected) {
            return expected.getMessage().contains("the listener refused fail");
        }
    }
}
