provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "http://127.0.0.1:9"
}
