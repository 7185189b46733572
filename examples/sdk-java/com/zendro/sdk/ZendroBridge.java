package com.zendro.sdk;

import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * A Java stand-in for the platform SDK's entry class, answering as the desktop simulator's
 * default does: every ad is ready and every request succeeds. As on a phone, the answers
 * come on the SDK's own thread ("zendro-sdk"), after the call has returned.
 */
public final class ZendroBridge {
    public interface ZendroBridgeListener {
        void onResult(String adid, boolean is_organic, String network, String adgroup);
    }

    public interface ZendroCashoutListener {
        void onResult(boolean isok);
    }

    public interface OnGetGoldCashOutListener {
        void onResult(String result);
    }

    public interface OnRewardListener {
        void onReward();
    }

    public interface OnRewardRevListener {
        void onReward(double revenue);
    }

    public interface OnInterstitialListener {
        void onClosed();
    }

    public interface OnOfferwallListener {
        void onClosed();
    }

    public interface OnGetOfferwallListener {
        void onCredited(int credits);
    }

    public interface OnPayListener {
        void onPayed(String orderCode, String productId);

        void onError(int errorCode, String errorMsg);
    }

    private static final String CASH_OUT_OPTIONS =
            "[{\"country\":\"US\",\"abbr\":\"$\",\"amount\":1.5,\"gold\":100,\"days\":1,\"watch\":3}]";

    private static final ExecutorService SDK_THREAD =
            Executors.newSingleThreadExecutor(task -> {
                Thread thread = new Thread(task, "zendro-sdk");
                thread.setDaemon(true);
                return thread;
            });

    // -Dzendro.example.quiet=true: no line per call.
    private static final boolean QUIET = Boolean.getBoolean("zendro.example.quiet");

    private ZendroBridge() {}

    private static void answer(String method, Runnable callback) {
        if (!QUIET) {
            System.out.println("ZendroBridge (Java): " + method);
        }
        SDK_THREAD.execute(callback);
    }

    public static void init(String config, ZendroBridgeListener listener) {
        answer("init", () -> listener.onResult("sim-adid", true, "organic", "sim-adgroup"));
    }

    public static void Event(String kind, String name, String value) {
        if (!QUIET) {
            System.out.println("ZendroBridge (Java): Event " + kind + " " + name + " " + value);
        }
    }

    public static void CashOut(String data, int gold, int days, int watch, double amount,
            ZendroCashoutListener listener) {
        answer("CashOut", () -> listener.onResult(true));
    }

    public static void GetGoldCashOut(OnGetGoldCashOutListener listener) {
        answer("GetGoldCashOut", () -> listener.onResult(CASH_OUT_OPTIONS));
    }

    public static void ShowRewardVideoAd(OnRewardListener listener) {
        answer("ShowRewardVideoAd", listener::onReward);
    }

    public static void ShowRewardVideoAd(OnRewardRevListener listener) {
        answer("ShowRewardVideoAd", () -> listener.onReward(0.01));
    }

    public static void ShowInterstitialAd(OnInterstitialListener listener) {
        answer("ShowInterstitialAd", listener::onClosed);
    }

    public static boolean InterstitialIsReady() {
        return true;
    }

    public static boolean RewardAdIsReady() {
        return true;
    }

    public static void showMediationDebugger() {}

    public static void ShowOfferwall(int type, OnOfferwallListener listener) {
        answer("ShowOfferwall", listener::onClosed);
    }

    public static void GetOfferwall(int type, OnGetOfferwallListener listener) {
        answer("GetOfferwall", () -> listener.onCredited(10));
    }

    public static void Pay(String order, OnPayListener listener) {
        answer("Pay", () -> listener.onPayed("sim-order", "sim-product"));
    }

    public static void Vibrator(long[] pattern) {}
}
