package tessel.test;

import java.util.Arrays;

/** Checks on the Java side what the bridge passed, and sends values back through a Sink. */
public final class Types {
    public interface Sink {
        void onText(String text);

        void onInt(int value);

        void onDouble(double value);

        void onFlag(boolean flag);

        void onLongs(long[] values);

        void onAll(String text, int number, double real, boolean flag);
    }

    private Types() {}

    public static boolean hasCodePoints(String text, long[] codePoints) {
        int[] expected = new int[codePoints.length];
        for (int i = 0; i < codePoints.length; ++i) {
            expected[i] = (int) codePoints[i];
        }
        return Arrays.equals(text.codePoints().toArray(), expected);
    }

    public static boolean isInt(int value, String decimal) {
        return Integer.toString(value).equals(decimal);
    }

    public static boolean isDouble(double value, String text) {
        return Double.toString(value).equals(text);
    }

    public static boolean isLongs(long[] values, String text) {
        return Arrays.toString(values).equals(text);
    }

    /** Whether values[i] == i * step - offset for every i, and the length is as given. */
    public static boolean isSeries(long[] values, int length, long[] stepAndOffset) {
        if (values.length != length) {
            return false;
        }
        for (int i = 0; i < values.length; ++i) {
            if (values[i] != i * stepAndOffset[0] - stepAndOffset[1]) {
                return false;
            }
        }
        return true;
    }

    public static boolean isTrue(boolean flag) {
        return flag;
    }

    public static void echoCodePoints(long[] codePoints, Sink sink) {
        StringBuilder text = new StringBuilder();
        for (long codePoint : codePoints) {
            text.appendCodePoint((int) codePoint);
        }
        sink.onText(text.toString());
    }

    /** A string that is not well-formed UTF-16: a lone high and a lone low surrogate. */
    public static void echoLoneSurrogates(Sink sink) {
        sink.onText("a\uD83Db\uDE00");
    }

    public static void echoInt(int value, Sink sink) {
        sink.onInt(value);
    }

    public static void echoDouble(double value, Sink sink) {
        sink.onDouble(value);
    }

    public static void echoFlag(boolean flag, Sink sink) {
        sink.onFlag(flag);
    }

    public static void echoLongs(long[] values, Sink sink) {
        sink.onLongs(values);
    }

    public static void echoAll(String text, int number, double real, Sink sink) {
        sink.onAll(text, number, real, true);
    }

    public static void echoNulls(Sink sink) {
        sink.onText(null);
        sink.onLongs(null);
    }

    /** The proxy's own Object methods answer without reaching the native listener. */
    public static boolean behavesAsAnObject(Sink sink) {
        return sink.equals(sink) && !sink.equals(null) && sink.hashCode() == sink.hashCode()
                && sink.toString().startsWith(Sink.class.getName() + "@");
    }
}
