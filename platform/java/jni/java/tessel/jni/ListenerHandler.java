package tessel.jni;

import java.lang.ref.Cleaner;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;

/**
 * The Java side of a Tessel listener: a proxy implementing one interface whose calls go
 * to the native listener registered under an id. The native side keeps the listener
 * until this proxy is collected.
 */
final class ListenerHandler implements InvocationHandler {
    private static final Cleaner CLEANER = Cleaner.create();
    private static final Object[] NO_ARGS = new Object[0];

    private final long id;
    private final String interfaceName;

    private ListenerHandler(long id, String interfaceName) {
        this.id = id;
        this.interfaceName = interfaceName;
    }

    /** A proxy of {@code type} for the native listener {@code id}. */
    static Object proxy(long id, Class<?> type) {
        ListenerHandler handler = new ListenerHandler(id, type.getName());
        Object proxy = Proxy.newProxyInstance(type.getClassLoader(), new Class<?>[] {type}, handler);
        CLEANER.register(proxy, new Release(id));
        return proxy;
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] args) {
        if (method.getDeclaringClass() == Object.class) {
            switch (method.getName()) {
                case "equals":
                    return proxy == args[0];
                case "hashCode":
                    return System.identityHashCode(proxy);
                default:
                    return interfaceName + "@" + Integer.toHexString(System.identityHashCode(proxy));
            }
        }
        if (method.getReturnType() != void.class) {
            throw new UnsupportedOperationException(
                    "a Tessel listener only implements methods without a result: " + method);
        }
        call(id, method.getName(), method.getParameterTypes(), args == null ? NO_ARGS : args);
        return null;
    }

    /** Frees the native listener once its proxy is unreachable. */
    private static final class Release implements Runnable {
        private final long id;

        Release(long id) {
            this.id = id;
        }

        @Override
        public void run() {
            release(id);
        }
    }

    private static native void call(long id, String method, Class<?>[] types, Object[] args);

    private static native void release(long id);
}
