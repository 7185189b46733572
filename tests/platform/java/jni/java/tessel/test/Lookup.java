package tessel.test;

/** Overloads and parameter types that the bridge's method lookup must resolve as Java does. */
public final class Lookup {
    public interface Listener {
        void onDone();
    }

    private Lookup() {}

    public static boolean takesObject(Object listener) {
        return listener instanceof Listener;
    }

    public static boolean takesListener(Listener listener) {
        return listener != null;
    }

    public static boolean pick(Object value) {
        return false;
    }

    public static boolean pick(Listener listener) {
        return true;
    }

    public static boolean exact(int value) {
        return true;
    }

    public static boolean exact(long value) {
        return false;
    }

    public static boolean widened(long value, String text) {
        return Long.toString(value).equals(text);
    }

    public static boolean asDouble(double value, String text) {
        return Double.toString(value).equals(text);
    }

    public static boolean boxed(Integer value, String text) {
        return value.toString().equals(text);
    }

    public static boolean number(Number value, String text) {
        return value.toString().equals(text);
    }

    public static boolean chars(CharSequence text, String expected) {
        return text.toString().equals(expected);
    }

    public static boolean array(Object values, int length) {
        return values instanceof long[] && ((long[]) values).length == length;
    }

    public static void both(Object a, String b) {}

    public static void both(String a, Object b) {}

    public boolean instanceMethod(String text) {
        return true;
    }

    public static int notBoolean() {
        return 1;
    }
}
